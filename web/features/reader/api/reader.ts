"use client";

// The reader's requests: the item, its translation, audio version and similar
// articles, the tag search, and the item's changes.

import useSWR from "swr";
import { api } from "@/lib/api/client";
import type { Item, ItemPage, Tag } from "@/lib/api/records";
import type { Translation } from "../lib/translation";
import type { AudioVersion } from "../lib/narration";

export const itemKey = (id: string) => `/items/${encodeURIComponent(id)}`;

const NO_RETRY = { shouldRetryOnError: false } as const;

/**
 * The item, cached and never retried automatically (the error state offers
 * "Try Again"). Until the full record is cached, the list's copy stands in for
 * it so the text paints at once; the fetch still runs and replaces it.
 */
export function useItem(id: string | null, listCopy?: Item) {
  // The list's copy is laid over the answer here rather than handed to the
  // cache as its fallback: with data in hand the cache waits a frame before it
  // fetches, and the text the reader is waiting for would wait with it.
  const answer = useSWR<Item>(id ? itemKey(id) : null, NO_RETRY);
  const partial = answer.data === undefined && listCopy !== undefined;
  return { ...answer, data: answer.data ?? listCopy, partial };
}

export function translationKey(id: string, target: string) {
  return `${itemKey(id)}/translation?target=${encodeURIComponent(target)}`;
}

/** The stored translation, read only once the user engaged translation for the item. */
export function useTranslation(id: string | null, target: string, engaged: boolean, waiting: boolean) {
  // While a job runs the answer is asked for again, besides the refetch the stream event triggers.
  return useSWR<Translation>(id && engaged ? translationKey(id, target) : null, {
    ...NO_RETRY,
    refreshInterval: waiting ? 5000 : 0,
  });
}

export function requestTranslation(id: string) {
  return api.post<Translation>(`${itemKey(id)}/translate`);
}

export function audioKey(id: string, target: string | null) {
  return `${itemKey(id)}/tts${target ? `?target=${encodeURIComponent(target)}` : ""}`;
}

export function useAudioVersion(id: string | null, target: string | null, enabled: boolean, waiting: boolean) {
  return useSWR<AudioVersion>(id && enabled ? audioKey(id, target) : null, {
    ...NO_RETRY,
    refreshInterval: waiting ? 5000 : 0,
  });
}

export function fetchAudio(id: string, target: string | null) {
  return api.get<AudioVersion>(audioKey(id, target));
}

export function requestAudio(id: string, target: string | null) {
  return api.post<AudioVersion>(`${itemKey(id)}/tts`, target ? { target_language: target } : {});
}

export function useSimilar(id: string | null, enabled: boolean) {
  return useSWR<ItemPage>(id && enabled ? `${itemKey(id)}/similar?limit=10` : null, NO_RETRY);
}

export function markSimilarRead(id: string) {
  return api.post<{ message?: string }>(`${itemKey(id)}/similar/read`);
}

export function patchItem(
  id: string,
  change: Partial<Pick<Item, "is_saved" | "is_read" | "notes" | "prefers_full_content">> & { tag_ids?: string[] },
) {
  return api.patch<Item>(itemKey(id), change);
}

export function markItemsRead(ids: string[]) {
  return api.patch<{ message?: string }>("/items", { action: "mark_read", item_ids: ids });
}

export function useTagSearch(q: string, enabled: boolean) {
  return useSWR<{ data: Tag[] }>(enabled ? `/search/tags?q=${encodeURIComponent(q)}&limit=50` : null, NO_RETRY);
}

export function createTag(name: string) {
  return api.post<Tag>("/tags", { name });
}

export function subscribeToOutlet(feedId: string) {
  return api.post<{ status?: string; message?: string }>("/catalog/subscribe", { outlet_feed_id: feedId });
}

export function patchPreference(field: string, value: unknown) {
  return api.patch<Record<string, unknown>>("/user/preferences", { [field]: value });
}
