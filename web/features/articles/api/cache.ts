"use client";

// The reloads that bring lists and counters back to the service's numbers,
// and the counter moves of read changes.

import { mutate } from "swr";
import { refetchCache } from "@/lib/api/cache-patch";
import { SIDEBAR_KEY } from "@/lib/api/sidebar";
import type { Undo } from "@/lib/optimistic";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import { invertDeltas } from "../lib/read-state";

const isListKey = (key: string) => key === "/items" || key.startsWith("/items?") || key.startsWith("$inf$/items?");

/** Refetches every cached item list (refresh). */
export function refetchItemLists(): void {
  refetchCache(isListKey);
}

/** The sidebar reload: subscriptions, folders and counts from the service. */
export function reloadSidebar(): Promise<unknown> {
  return mutate(SIDEBAR_KEY);
}

/** Refetches the subscription and folder data after a change the service has accepted. */
export function refetchSubscriptions(): void {
  refetchCache((key) => key === SIDEBAR_KEY || key.startsWith("/subscriptions") || key.startsWith("/folders"));
}

/** Moves unread counters by the given amount per subscription; returns the undo. */
export function moveUnreadCounters(deltas: Map<string, number>): Undo {
  const apply = (moves: Map<string, number>) => {
    const store = useSubscriptionStore.getState();
    for (const [id, delta] of moves) if (delta !== 0) store.incrementUnread(id, delta);
  };
  apply(deltas);
  return () => apply(invertDeltas(deltas));
}
