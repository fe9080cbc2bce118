"use client";

import { clsx } from "clsx";
import { Dialog } from "@/components/ui/dialog";
import { AppLink as Link } from "@/components/ui/app-link";
import { FeedIcon } from "@/components/ui/feed-icon";
import type { Item } from "@/lib/api/records";
import { publicationTime } from "@/features/articles";
import { itemsByDay } from "../lib/days";
import { storySources, storyTitle, type GlanceStory } from "../lib/story";
import type { StoryDisplay } from "./story-card";

function sourceCount(story: GlanceStory): string {
  const count = storySources(story).length;
  const items = `${story.items.length} ${story.items.length === 1 ? "article" : "articles"}`;
  return count > 1 ? `${items} from ${count} sources` : items;
}

function StoryItem({ item, display }: { item: Item; display: StoryDisplay }) {
  const feed = item.feeds?.[0];
  return (
    <li>
      <Link
        href={`/articles/${encodeURIComponent(item.id)}?surface=story`}
        data-read={item.is_read ? "true" : undefined}
        className="block rounded-lg px-3 py-2.5 hover:bg-surface focus-visible:outline-2 focus-visible:outline-offset-[-2px] focus-visible:outline-accent"
      >
        <span className="flex min-w-0 items-center gap-1.5 text-xs text-muted">
          {feed && <FeedIcon feed={feed} size={16} />}
          {feed?.title && <span className="truncate">{feed.title}</span>}
          {feed?.title && <span aria-hidden>·</span>}
          <time dateTime={item.published_at ?? undefined} className="shrink-0 whitespace-nowrap">
            {publicationTime(item.published_at, display.now, display.time)}
          </time>
        </span>
        <span
          className={clsx(
            "mt-0.5 line-clamp-2 text-[0.9375rem] font-medium leading-snug",
            item.is_read ? "text-muted" : "text-ink",
          )}
        >
          {item.title?.trim() || "Untitled"}
        </span>
      </Link>
    </li>
  );
}

/** A story's items, under sticky day headers when they span more than one day. */
export function StoryDetail({
  story,
  display,
  onClose,
  returnFocus,
}: {
  story: GlanceStory | null;
  display: StoryDisplay;
  onClose(): void;
  /** The dialog has no trigger of its own: this puts focus back on what opened it. */
  returnFocus(): void;
}) {
  const groups = story ? itemsByDay(story.items, display.now) : [];
  return (
    <Dialog
      open={story !== null}
      onOpenChange={(open) => !open && onClose()}
      title={story ? storyTitle(story) : ""}
      description={story ? sourceCount(story) : undefined}
      size="lg"
      sheet
      contentProps={{
        onCloseAutoFocus: (event) => {
          event.preventDefault();
          returnFocus();
        },
      }}
    >
      <div className="-mx-3">
        {groups.map((group) => (
          <section key={group.label ?? "all"} aria-label={group.label ?? undefined}>
            {group.label && (
              <h3 className="sticky top-0 z-10 bg-raised px-3 py-1.5 text-xs font-semibold uppercase tracking-wide text-muted">
                {group.label}
              </h3>
            )}
            <ul>
              {group.items.map((item) => (
                <StoryItem key={item.id} item={item} display={display} />
              ))}
            </ul>
          </section>
        ))}
      </div>
    </Dialog>
  );
}
