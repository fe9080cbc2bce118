"use client";

import { Button } from "@/components/ui/button";
import { GOOGLE_NEWS_BADGE, googleNewsAddress, googleNewsEdition } from "../lib/google-news";

/** A Google News topic feed for what the user typed, in the edition of their language and country. */
export function GoogleNewsEntry({
  topic,
  language,
  country,
  onSubscribe,
}: {
  topic: string;
  language: string | null | undefined;
  country: string | null | undefined;
  onSubscribe(address: string): void;
}) {
  const edition = googleNewsEdition(language, country);
  const address = googleNewsAddress(topic, edition);
  return (
    <section
      aria-label="Google News"
      className="mb-8 flex items-center gap-3 rounded-xl border border-line bg-raised p-3"
    >
      {/* eslint-disable-next-line @next/next/no-img-element -- a bundled picture, no optimiser in a static export */}
      <img src={GOOGLE_NEWS_BADGE} alt="" width={40} height={40} className="size-10 shrink-0" />
      <div className="min-w-0 flex-1">
        <p className="text-sm font-medium text-ink">{edition.label}</p>
        <p className="truncate text-xs text-muted">
          {address ? `Follow news about “${topic.trim().slice(0, 60)}”` : "Type a topic to follow it as a news feed"}
        </p>
      </div>
      <Button variant="secondary" disabled={!address} onClick={() => address && onSubscribe(address)}>
        Follow topic
      </Button>
    </section>
  );
}
