// What a story shows of itself: its title, its lead item and its sources.

import type { Item, ItemFeed, Story } from "@/lib/api/records";

/** A story as the service sends it: the key, the items (lead first) and its headline fields. */
export interface GlanceStory extends Story {
  label?: string | null;
  latest_published_at?: string | null;
}

export function leadItem(story: GlanceStory): Item | undefined {
  return story.items[0];
}

/** The label, else the lead item's title, else "Story". */
export function storyTitle(story: GlanceStory): string {
  return story.label?.trim() || leadItem(story)?.title?.trim() || "Story";
}

/** The distinct feeds of all the story's items, in the order they are first met. */
export function storySources(story: GlanceStory): ItemFeed[] {
  const seen = new Map<string, ItemFeed>();
  for (const item of story.items) {
    for (const feed of item.feeds ?? []) if (feed?.id && !seen.has(feed.id)) seen.set(feed.id, feed);
  }
  return [...seen.values()];
}

/** The text under a card's avatars: the first source's title, or "Multiple sources" when none is known. */
export function sourceLine(sources: ItemFeed[]): string {
  return sources[0]?.title?.trim() || "Multiple sources";
}

export function leadIsRead(story: GlanceStory): boolean {
  return leadItem(story)?.is_read ?? false;
}
