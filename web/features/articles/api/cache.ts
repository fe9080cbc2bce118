"use client";

// Item changes written into every cached answer that holds the item, and the
// reloads that bring counters back to the service's numbers.

import { mutate } from "swr";
import type { Item } from "@/lib/api/records";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";

const isItemKey = (key: unknown): key is string => typeof key === "string" && (key === "/items" || key.startsWith("/items?") || key.startsWith("/items/"));

function patchAnswer(data: unknown, matches: (item: Item) => boolean, patch: (item: Item) => Item): unknown {
  if (!data || typeof data !== "object") return data;
  const list = (data as { data?: unknown }).data;
  if (Array.isArray(list)) {
    let changed = false;
    const next = list.map((entry) => {
      if (entry && typeof entry === "object" && matches(entry as Item)) {
        const patched = patch(entry as Item);
        if (patched !== entry) changed = true;
        return patched;
      }
      return entry;
    });
    return changed ? { ...data, data: next } : data;
  }
  const item = data as Item;
  if (typeof item.id === "string" && typeof item.item_type === "string" && matches(item)) return patch(item);
  return data;
}

/** Applies a change to the items with these ids in every cached list and item answer, without refetching. */
export function patchCachedItems(ids: Iterable<string>, patch: (item: Item) => Item): void {
  const set = new Set(ids);
  if (set.size === 0) return;
  patchCachedItemsWhere((item) => set.has(item.id), patch);
}

/** The same for every cached item that `matches` accepts. */
export function patchCachedItemsWhere(matches: (item: Item) => boolean, patch: (item: Item) => Item): void {
  void mutate(isItemKey, (data: unknown) => patchAnswer(data, matches, patch), { revalidate: false, populateCache: true });
}

/** Refetches every cached item list (refresh, new content). */
export function refetchItemLists(): Promise<unknown> {
  return mutate((key) => typeof key === "string" && (key === "/items" || key.startsWith("/items?")));
}

/** The sidebar reload: subscriptions, folders and counts from the service. */
export function reloadSidebar(): Promise<unknown> {
  return mutate("/sidebar");
}

/** Refetches the subscription and folder data after a change the service has accepted. */
export function refetchSubscriptions(): Promise<unknown> {
  return mutate((key) => typeof key === "string" && (key === "/sidebar" || key.startsWith("/subscriptions") || key.startsWith("/folders")));
}

/** Moves unread counters by the given amount per subscription. */
export function applyUnreadDeltas(deltas: Map<string, number>): void {
  const store = useSubscriptionStore.getState();
  for (const [id, delta] of deltas) if (delta !== 0) store.addUnread(id, delta);
}
