"use client";

import type { ReactNode } from "react";
import { Newspaper } from "lucide-react";
import { AppLink as Link } from "@/components/ui/app-link";
import { Button } from "@/components/ui/button";

const DEFAULT_WINDOW_HOURS = 24;

function EmptyState({ title, text, action }: { title: string; text: string; action: ReactNode }) {
  return (
    <div className="flex flex-col items-center justify-center gap-2 px-6 py-16 text-center">
      <Newspaper className="size-10 text-muted" aria-hidden />
      <h2 className="text-lg font-semibold text-ink">{title}</h2>
      <p className="max-w-sm text-sm text-muted">{text}</p>
      <div className="mt-3">{action}</div>
    </div>
  );
}

/** The account has no stories at all yet. */
export function NoStories() {
  return (
    <EmptyState
      title="Your stories are on the way"
      text="Tarvine clusters your feeds into stories as they refresh. The first ones usually land within 30 minutes."
      action={
        <Link
          href="/inbox"
          className="inline-flex rounded-lg bg-accent px-4 py-2 text-sm font-medium text-accent-ink hover:opacity-90 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent"
        >
          Browse articles
        </Link>
      }
    />
  );
}

/** Stories exist, but none started inside the briefing's window. */
export function EmptyBriefing({ windowHours, onViewStories }: { windowHours?: number | null; onViewStories(): void }) {
  const hours = typeof windowHours === "number" && windowHours > 0 ? windowHours : DEFAULT_WINDOW_HOURS;
  return (
    <EmptyState
      title="Nothing new right now"
      text={`No stories started across your feeds in the last ${hours} hours.`}
      action={<Button onClick={onViewStories}>View stories</Button>}
    />
  );
}
