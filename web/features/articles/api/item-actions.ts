"use client";

// Changes to items from the lists: applied at once to the store, every
// cached answer and the unread counters, then sent; a failure puts all of
// it back and reloads the sidebar so the counters match the service again.

import { toast } from "sonner";
import { api } from "@/lib/api/client";
import type { Item } from "@/lib/api/records";
import { useArticleStore } from "../store/article-store";
import { invertDeltas, readableItems, unreadDeltas } from "../lib/read-state";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import { markAllBody, type ListRoute } from "../lib/list-route";
import type { FilterState } from "../lib/filter";
import { applyUnreadDeltas, patchCachedItems, patchCachedItemsWhere, refetchSubscriptions, reloadSidebar } from "./cache";

type ItemState = Pick<Item, "is_read" | "is_saved">;

/**
 * Sets read or saved state on these items everywhere the page holds them and
 * moves the counters of the items whose read state actually changes. Answers
 * the function that undoes exactly this change.
 */
export function changeItemsLocally(items: Item[], change: Partial<ItemState>): () => void {
  const before = new Map(items.map((item) => [item.id, { is_read: item.is_read, is_saved: item.is_saved }]));
  const deltas = change.is_read === undefined ? new Map<string, number>() : unreadDeltas(items, change.is_read);
  const ids = [...before.keys()];
  const apply = (item: Item) => (Object.entries(change).every(([k, v]) => item[k] === v) ? item : { ...item, ...change });
  useArticleStore.getState().patchItems(ids, apply);
  patchCachedItems(ids, apply);
  applyUnreadDeltas(deltas);
  return () => {
    const restore = (item: Item) => {
      const old = before.get(item.id);
      return old ? { ...item, ...old } : item;
    };
    useArticleStore.getState().patchItems(ids, restore);
    patchCachedItems(ids, restore);
    applyUnreadDeltas(invertDeltas(deltas));
  };
}

function messageOf(error: unknown): string | null {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === "string" && message ? message : null;
}

/** Read on scroll: the given items (unread, from the library) become read. */
export async function markReadOnScroll(items: Item[]): Promise<void> {
  if (items.length === 0) return;
  const undo = changeItemsLocally(items, { is_read: true });
  try {
    await api.patch("/items", { action: "mark_read", item_ids: items.map((item) => item.id) });
    void refetchSubscriptions();
  } catch {
    undo();
    void reloadSidebar();
  }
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
  const undo = changeItemsLocally(items, BULK_CHANGE[action]);
  try {
    const answer = await api.patch<{ message?: string }>("/items", { action, item_ids: items.map((item) => item.id) });
    void refetchSubscriptions();
    if (answer?.message) toast.success(answer.message);
  } catch (error) {
    undo();
    void reloadSidebar();
    toast.error(messageOf(error) ?? "Failed to perform bulk action");
  }
}

/**
 * The subscriptions whose items a "mark all as unread" touches: the feed,
 * the folder's subscriptions, otherwise those of the loaded items.
 */
function unreadScope(route: ListRoute, loaded: Item[]): Set<string> {
  if (route.kind === "feed") return new Set([route.id]);
  if (route.kind === "folder") {
    const subscriptions = Object.values(useSubscriptionStore.getState().subscriptions);
    return new Set(subscriptions.filter((s) => (s as { folder_id?: string | null }).folder_id === route.id).map((s) => s.id));
  }
  return new Set(loaded.flatMap((item) => (item.feeds?.[0]?.id ? [item.feeds[0].id] : [])));
}

/**
 * Mark everything in a list read or unread. Read: the loaded unread items of
 * the library become read with their counters lowered. Unread: every cached
 * item of the scope's subscriptions becomes unread; the counters follow from
 * the refetch once the service has done it.
 */
export async function markAll(route: ListRoute, filter: FilterState, isRead: boolean): Promise<void> {
  const all = useArticleStore.getState().allArticles;
  let undo: () => void;
  if (isRead) {
    undo = changeItemsLocally(readableItems(all), { is_read: true });
  } else {
    const scope = unreadScope(route, all);
    const inScope = (item: Item) => !item.is_global && scope.has(item.feeds?.[0]?.id ?? "");
    const changed = all.filter((item) => inScope(item) && item.is_read);
    const ids = new Set(changed.map((item) => item.id));
    const unread = (item: Item) => (item.is_read ? { ...item, is_read: false } : item);
    useArticleStore.getState().patchItems(ids, unread);
    patchCachedItemsWhere((item) => inScope(item) && item.is_read, unread);
    undo = () => {
      const read = (item: Item) => ({ ...item, is_read: true });
      useArticleStore.getState().patchItems(ids, read);
      patchCachedItems(ids, read);
    };
  }
  try {
    await api.put("/items", markAllBody(route, filter, isRead));
    await Promise.all([refetchSubscriptions(), reloadSidebar()]);
    toast.success(isRead ? "Marked all as read" : "Marked all as unread");
  } catch {
    undo();
    void reloadSidebar();
    toast.error(isRead ? "Failed to mark articles as read" : "Failed to mark articles as unread");
  }
}

/** Opening an item in the pane reads it locally; the service records the read when the reader fetches it. */
export function markOpenedRead(item: Item): void {
  if (item.is_read || item.is_global) return;
  changeItemsLocally([item], { is_read: true });
}
