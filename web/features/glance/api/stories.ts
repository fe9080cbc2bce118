"use client";

// The stories and the briefing as cached reads, and the two changes the
// screen makes: reading a story and switching between its views.

import useSWR, { mutate, type SWRConfiguration } from "swr";
import { api } from "@/lib/api/client";
import { keyPath, patchCache, refetchCache } from "@/lib/api/cache-patch";
import { PREFERENCES_KEY } from "@/lib/api/preferences";
import { withQuery } from "@/lib/api/query";
import { reloadSidebar } from "@/lib/api/sidebar";
import type { Item } from "@/lib/api/records";
import { runOptimistic, type Undo } from "@/lib/optimistic";
import type { Preferences } from "@/lib/preferences";
import { changeItemsLocally, refetchSubscriptions } from "@/features/articles";
import type { GlanceStory } from "../lib/story";

const STORY_LIMIT = 24;
export const STORIES_KEY = withQuery("/stories", { limit: STORY_LIMIT });
export const BRIEFING_KEY = withQuery("/stories/briefing", { limit: STORY_LIMIT });

export interface StoriesAnswer {
  data: GlanceStory[];
}

export interface BriefingAnswer {
  stories: GlanceStory[];
  window_hours?: number | null;
}

/** Stories change slowly: one answer serves five minutes, a focused window asks again, a failure waits for Retry. */
const STORY_CACHE: SWRConfiguration = {
  dedupingInterval: 300_000,
  revalidateOnFocus: true,
  shouldRetryOnError: false,
};

export function useStories(enabled: boolean) {
  return useSWR<StoriesAnswer>(enabled ? STORIES_KEY : null, STORY_CACHE);
}

export function useBriefing(enabled: boolean) {
  return useSWR<BriefingAnswer>(enabled ? BRIEFING_KEY : null, STORY_CACHE);
}

const isStoryKey = (key: string) => keyPath(key).startsWith("/stories");

function storiesOf(answer: unknown): { field: "data" | "stories"; stories: GlanceStory[] } | null {
  if (typeof answer !== "object" || answer === null) return null;
  const record = answer as Partial<StoriesAnswer & BriefingAnswer>;
  if (Array.isArray(record.data)) return { field: "data", stories: record.data };
  if (Array.isArray(record.stories)) return { field: "stories", stories: record.stories };
  return null;
}

/** Marks the given items read inside every cached stories and briefing answer; returns the undo. */
function markReadInStoryCaches(ids: ReadonlySet<string>): Undo {
  return patchCache(isStoryKey, (answer: unknown) => {
    const found = storiesOf(answer);
    if (!found) return answer;
    let changed = false;
    const stories = found.stories.map((story) => {
      if (!story.items.some((item) => ids.has(item.id) && !item.is_read)) return story;
      changed = true;
      return { ...story, items: story.items.map((item) => (ids.has(item.id) ? { ...item, is_read: true } : item)) };
    });
    return changed ? { ...(answer as object), [found.field]: stories } : answer;
  });
}

/**
 * Reads a whole story: its items turn read in the article store, every
 * cached list and the stories, their feeds' unread counts drop, and the
 * service is told. Afterwards the stories and subscriptions are fetched
 * again; a refusal puts everything back and reloads the sidebar.
 */
export async function markStoryRead(story: GlanceStory): Promise<boolean> {
  const unread: Item[] = story.items.filter((item) => !item.is_read && !item.is_global);
  if (unread.length === 0) return true;
  const outcome = await runOptimistic({
    apply: () => [
      ...changeItemsLocally(unread, { is_read: true }),
      markReadInStoryCaches(new Set(unread.map((item) => item.id))),
    ],
    send: () => api.post(`/stories/${encodeURIComponent(story.cluster_key)}/read`),
    failure: "Failed to mark story as read",
    onSuccess: () => {
      refetchCache(isStoryKey);
      refetchSubscriptions();
    },
    onFailure: reloadSidebar,
  });
  return outcome.ok;
}

export type GlanceView = Preferences["glance_view"];

/** Writes `glance_view` alone; the cached preferences show it at once and take the service's answer. */
export async function saveGlanceView(view: GlanceView): Promise<void> {
  await runOptimistic({
    apply: () =>
      patchCache<Record<string, unknown>>(
        (key) => key === PREFERENCES_KEY,
        (record) => ({ ...record, glance_view: view }),
      ),
    send: () => api.patch<Partial<Preferences>>("/user/preferences", { glance_view: view }),
    onSuccess: (answer) => void mutate(PREFERENCES_KEY, answer, { revalidate: false }),
    failure: "Failed to save your At a Glance view",
  });
}
