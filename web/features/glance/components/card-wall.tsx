"use client";

import { useMemo, type ReactNode } from "react";
import { useWindowWidth } from "@/components/frame/use-width";
import { leadItem, type GlanceStory } from "../lib/story";
import { columnCount, estimatedCardHeight, placeInColumns } from "../lib/wall";
import { StoryCard, type StoryDisplay } from "./story-card";

const PLACEHOLDER_CARDS = 24;

function Bar({ className }: { className: string }) {
  return <div className={`animate-pulse rounded bg-line/70 ${className}`} />;
}

/** The columns of the wall; the count follows the window's width. */
function Columns<T>({
  entries,
  height,
  render,
}: {
  entries: T[];
  height(entry: T): number;
  render(entry: T): ReactNode;
}) {
  const columns = columnCount(useWindowWidth());
  const placed = useMemo(() => placeInColumns(entries, columns, height), [entries, columns, height]);
  return (
    <div className="grid items-start gap-4" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
      {placed.map((column, index) => (
        <div key={index} className="flex min-w-0 flex-col gap-4">
          {column.map(render)}
        </div>
      ))}
    </div>
  );
}

const storyHeight = (story: GlanceStory) => estimatedCardHeight(leadItem(story));

export function CardWall({
  stories,
  display,
  onOpen,
}: {
  stories: GlanceStory[];
  display: StoryDisplay;
  onOpen(story: GlanceStory): void;
}) {
  return (
    <section aria-label="Stories">
      <Columns
        entries={stories}
        height={storyHeight}
        render={(story) => (
          <StoryCard key={story.cluster_key} story={story} display={display} onOpen={() => onOpen(story)} />
        )}
      />
    </section>
  );
}

// Every other placeholder has a picture band, so the wall's shape is close to the real one.
const placeholders = Array.from({ length: PLACEHOLDER_CARDS }, (_, index) => ({ index, picture: index % 2 === 0 }));
const placeholderHeight = (entry: (typeof placeholders)[number]) =>
  estimatedCardHeight({ media_url: entry.picture ? "x" : null });

export function CardWallPlaceholder() {
  return (
    <div role="status" aria-busy="true" aria-label="Loading stories">
      <Columns
        entries={placeholders}
        height={placeholderHeight}
        render={(entry) => (
          <div key={entry.index} className="overflow-hidden rounded-xl border border-line">
            {entry.picture && <Bar className="h-48 rounded-none" />}
            <div className="space-y-2 p-4">
              <Bar className="h-4 w-4/5" />
              <Bar className="h-4 w-3/5" />
              <Bar className="h-3 w-2/5" />
            </div>
          </div>
        )}
      />
    </div>
  );
}
