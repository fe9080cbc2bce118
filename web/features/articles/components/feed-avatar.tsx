"use client";

import { useState } from "react";
import { clsx } from "clsx";
import { Mail } from "lucide-react";
import type { ItemFeed } from "@/lib/api/records";
import { imageRelayUrl } from "@/lib/image-relay";

/** The first two letters of a feed's title, upper case. */
export function initialsOf(title: string | null | undefined): string {
  return (title ?? "").replace(/[^\p{L}\p{N}]/gu, "").slice(0, 2).toUpperCase() || "?";
}

/** A feed's favicon through the image relay; initials when it fails, an envelope for a newsletter without one. */
export function FeedAvatar({ feed, size = 20, className }: { feed: ItemFeed | undefined; size?: number; className?: string }) {
  const [failed, setFailed] = useState(false);
  const src = imageRelayUrl(feed?.avatar_url);
  const box = { width: size, height: size };
  if (src && !failed) {
    // eslint-disable-next-line @next/next/no-img-element
    return <img src={src} alt="" width={size} height={size} style={box} loading="lazy" onError={() => setFailed(true)} className={clsx("shrink-0 rounded-sm object-cover", className)} />;
  }
  if (!src && feed?.source_type === "newsletter") {
    return (
      <span style={box} className={clsx("inline-flex shrink-0 items-center justify-center rounded-sm bg-surface text-muted", className)} aria-hidden>
        <Mail style={{ width: size * 0.7, height: size * 0.7 }} />
      </span>
    );
  }
  return (
    <span
      style={{ ...box, fontSize: Math.max(8, Math.round(size * 0.42)) }}
      className={clsx("inline-flex shrink-0 items-center justify-center rounded-sm bg-accent/15 font-semibold text-ink", className)}
      aria-hidden
    >
      {initialsOf(feed?.title)}
    </span>
  );
}
