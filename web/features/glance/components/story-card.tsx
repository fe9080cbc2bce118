"use client";

import { clsx } from "clsx";
import { Artwork } from "@/components/ui/artwork";
import { publicationTime, type TimeOptions } from "@/features/articles";
import { leadIsRead, leadItem, sourceLine, storySources, storyTitle, type GlanceStory } from "../lib/story";
import { SourceAvatars } from "./source-avatars";

export interface StoryDisplay {
  now: Date;
  time: TimeOptions;
}

/** The title as the button that opens the story; its box covers the whole card or row. */
function OpenStoryButton({ story, onOpen, className }: { story: GlanceStory; onOpen(): void; className: string }) {
  return (
    <button
      type="button"
      onClick={onOpen}
      aria-haspopup="dialog"
      className={clsx(
        "rounded-sm text-left font-semibold leading-snug outline-none after:absolute after:inset-0 after:rounded-[inherit] after:content-[''] focus-visible:after:outline-2 focus-visible:after:outline-offset-2 focus-visible:after:outline-accent",
        leadIsRead(story) ? "text-muted" : "text-ink",
        className,
      )}
    >
      <span className="line-clamp-2">{storyTitle(story)}</span>
    </button>
  );
}

function AiSummary({ text }: { text: string | null | undefined }) {
  const summary = text?.trim();
  return summary ? <p className="line-clamp-2 text-sm text-muted">{summary}</p> : null;
}

/** A story on the wall: picture band, title, summary, sources and time. Read stories are dimmed. */
export function StoryCard({ story, display, onOpen }: { story: GlanceStory; display: StoryDisplay; onOpen(): void }) {
  const lead = leadItem(story);
  const sources = storySources(story);
  const read = leadIsRead(story);
  return (
    <article
      className={clsx(
        "relative flex flex-col overflow-hidden rounded-xl border border-line transition-colors hover:border-accent/50 focus-within:border-accent",
        read ? "bg-surface" : "bg-raised",
      )}
      data-story-key={story.cluster_key}
      data-read={read ? "true" : undefined}
    >
      {lead?.media_url && (
        <Artwork address={lead.media_url} size={384} className={clsx("h-48 w-full", read && "opacity-60")} />
      )}
      <div className="flex min-w-0 flex-col gap-2 p-4">
        <h2 className="text-base">
          <OpenStoryButton story={story} onOpen={onOpen} className="text-base" />
        </h2>
        <AiSummary text={lead?.ai_summary} />
        <div className="mt-1 flex min-w-0 items-center gap-2 text-xs text-muted">
          <SourceAvatars sources={sources} />
          <span className="truncate">{sourceLine(sources)}</span>
          <span aria-hidden>·</span>
          <time dateTime={story.latest_published_at ?? undefined} className="shrink-0 whitespace-nowrap">
            {publicationTime(story.latest_published_at, display.now, display.time)}
          </time>
        </div>
      </div>
    </article>
  );
}

/** A story in the briefing: title, sources and summary in one compact row. */
export function BriefingRow({ story, onOpen }: { story: GlanceStory; onOpen(): void }) {
  const lead = leadItem(story);
  const sources = storySources(story);
  const read = leadIsRead(story);
  return (
    <article
      className="relative flex flex-col gap-1.5 border-b border-line px-4 py-3 transition-colors last:border-b-0 hover:bg-surface focus-within:bg-surface"
      data-story-key={story.cluster_key}
      data-read={read ? "true" : undefined}
    >
      <h2 className="text-[0.9375rem]">
        <OpenStoryButton story={story} onOpen={onOpen} className="text-[0.9375rem]" />
      </h2>
      <div className="flex min-w-0 items-center gap-2 text-xs text-muted">
        <SourceAvatars sources={sources} size={18} />
        <span className="truncate">{sourceLine(sources)}</span>
      </div>
      <AiSummary text={lead?.ai_summary} />
    </article>
  );
}
