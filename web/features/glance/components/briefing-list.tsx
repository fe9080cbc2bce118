"use client";

import type { GlanceStory } from "../lib/story";
import { BriefingRow } from "./story-card";

const PLACEHOLDER_ROWS = 8;

const FRAME = "mx-auto w-full max-w-3xl overflow-hidden rounded-xl border border-line bg-raised";

export function BriefingList({ stories, onOpen }: { stories: GlanceStory[]; onOpen(story: GlanceStory): void }) {
  return (
    <section aria-label="Briefing" className={FRAME}>
      {stories.map((story) => (
        <BriefingRow key={story.cluster_key} story={story} onOpen={() => onOpen(story)} />
      ))}
    </section>
  );
}

export function BriefingPlaceholder() {
  return (
    <div role="status" aria-busy="true" aria-label="Loading your briefing" className={FRAME}>
      {Array.from({ length: PLACEHOLDER_ROWS }, (_, index) => (
        <div key={index} className="space-y-2 border-b border-line px-4 py-3 last:border-b-0">
          <div className="h-4 w-3/4 animate-pulse rounded bg-line/70" />
          <div className="size-[18px] animate-pulse rounded-full bg-line/70" />
          <div className="h-3 w-full animate-pulse rounded bg-line/70" />
        </div>
      ))}
    </div>
  );
}
