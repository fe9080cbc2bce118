"use client";

// Changes to items from the lists: applied at once to the store, every
// cached answer and the unread counters, then sent; a failure puts all of
// it back and reloads the sidebar so the counters match the service again.

import { api } from "@/lib/api/client";
import { updateCachedItems } from "@/lib/api/item-cache";
import type { Item } from "@/lib/api/records";
import { errorText, runOptimistic, type Undo } from "@/lib/optimistic";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import { useArticleStore } from "../store/article-store";
import { readableItems, unreadDeltas } from "../lib/read-state";
import { markAllBody, type ListRoute } from "../lib/list-route";
import type { FilterState } from "../lib/filter";
import { moveUnreadCounters, refetchSubscriptions, reloadSidebar } from "./cache";

type ItemState = Pick<Item, "is_read" | "is_saved">;

/** Sets fields on the matching items in the article store; returns the undo. */
function changeStoreItems(ids: ReadonlySet<string>, change: Partial<ItemState>): Undo {
  const before = new Map(
    useArticleStore
      .getState()
      .allArticles.filter((item) => ids.has(item.id))
      .map((item) => [item.id, { is_read: item.is_read, is_saved: item.is_saved }]),
  );
  useArticleStore.getState().patchItems(ids, (item) => ({ ...item, ...change }));
  return () => useArticleStore.getState().patchItems(before.keys(), (item) => ({ ...item, ...before.get(item.id) }));
}

/**
 * Sets read or saved state on these items everywhere the page holds them and
 * moves the counters of the items whose read state actually changes.
 * Returns the undos of each step.
 */
export function changeItemsLocally(items: Item[], change: Partial<ItemState>): Undo[] {
  const ids = new Set(items.map((item) => item.id));
  const deltas = change.is_read === undefined ? new Map<string, number>() : unreadDeltas(items, change.is_read);
  return [
    changeStoreItems(ids, change),
    updateCachedItems(
      (item) => ids.has(item.id),
      (item) => ({ ...item, ...change }),
    ),
    moveUnreadCounters(deltas),
  ];
}

const reload = () => void reloadSidebar();

/** Read on scroll: the given items (unread, from the library) become read; a failure is silent but undone. */
export async function markReadOnScroll(items: Item[]): Promise<void> {
  if (items.length === 0) return;
  await runOptimistic(
    {
      apply: () => changeItemsLocally(items, { is_read: true }),
      send: () => api.patch("/items", { action: "mark_read", item_ids: items.map((item) => item.id) }),
      failure: "",
      onSuccess: refetchSubscriptions,
      onFailure: reload,
    },
    { success: () => undefined, error: () => undefined },
  );
}

export type BulkAction = "mark_read" | "mark_unread" | "save" | "unsave";

const BULK_CHANGE: Record<BulkAction, Partial<ItemState>> = {
  mark_read: { is_read: true },
  mark_unread: { is_read: false },
  save: { is_saved: true },
  unsave: { is_saved: false },
};

/** A bulk action on the chosen items. */
export async function runBulkAction(action: BulkAction, items: Item[]): Promise<void> {
  if (items.length === 0) return;
  await runOptimistic<{ message?: string } | undefined>({
    apply: () => changeItemsLocally(items, BULK_CHANGE[action]),
    send: () => api.patch("/items", { action, item_ids: items.map((item) => item.id) }),
    success: (answer) => answer?.message,
    failure: errorText("Failed to perform bulk action"),
    onSuccess: refetchSubscriptions,
    onFailure: reload,
  });
}

/**
 * The subscriptions whose items a "mark all as unread" touches: the feed,
 * the folder's subscriptions, otherwise those of the loaded items.
 */
function unreadScope(route: ListRoute, loaded: Item[]): Set<string> {
  if (route.kind === "feed") return new Set([route.id]);
  if (route.kind === "folder") {
    const subscriptions = Object.values(useSubscriptionStore.getState().subscriptions);
    return new Set(subscriptions.filter((s) => s.folder_id === route.id).map((s) => s.id));
  }
  return new Set(loaded.flatMap((item) => (item.feeds?.[0]?.id ? [item.feeds[0].id] : [])));
}

/** The optimistic part of "mark all": read lowers counters at once; unread waits for the service's numbers. */
function markAllLocally(route: ListRoute, isRead: boolean): Undo[] {
  const loaded = useArticleStore.getState().allArticles;
  if (isRead) return changeItemsLocally(readableItems(loaded), { is_read: true });
  const scope = unreadScope(route, loaded);
  const inScope = (item: Item) => !item.is_global && scope.has(item.feeds?.[0]?.id ?? "");
  return [
    changeStoreItems(new Set(loaded.filter(inScope).map((item) => item.id)), { is_read: false }),
    updateCachedItems(inScope, (item) => (item.is_read ? { ...item, is_read: false } : item)),
  ];
}

/** Mark everything in a list read or unread. */
export async function markAll(route: ListRoute, filter: FilterState, isRead: boolean): Promise<void> {
  await runOptimistic({
    apply: () => markAllLocally(route, isRead),
    send: () => api.put("/items", markAllBody(route, filter, isRead)),
    onSuccess: () => {
      void reloadSidebar();
      refetchSubscriptions();
    },
    success: isRead ? "Marked all as read" : "Marked all as unread",
    failure: isRead ? "Failed to mark articles as read" : "Failed to mark articles as unread",
    onFailure: reload,
  });
}

/** Opening an item in the pane reads it locally; the service records the read when the reader fetches it. */
export function markOpenedRead(item: Item): void {
  if (item.is_read || item.is_global) return;
  changeItemsLocally([item], { is_read: true });
}
