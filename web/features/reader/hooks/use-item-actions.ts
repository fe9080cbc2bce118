"use client";

// The reader's changes to its item: each applied at once to every cached copy
// and to the list the item came from, sent to the service, and taken back
// with a message if the service refuses.

import { useRef } from "react";
import { toast } from "@/lib/toast";
import { mutate } from "swr";
import type { Item, Tag } from "@/lib/api/records";
import { refetchCache } from "@/lib/api/cache-patch";
import { errorText, runOptimistic, type Undo } from "@/lib/optimistic";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import { createTag, markItemsRead, patchItem } from "../api/reader";
import { patchCachedItems, storeItem } from "../lib/item-cache";
import type { ReaderList } from "../lib/reader-list";
import { createFailureMessage, splitChoices, type TagChoice } from "../lib/tags";

/** Changes the item in the caches and in the list; returns both undos. */
export function changeEverywhere(
  ids: readonly string[],
  list: ReaderList | undefined,
  change: (item: Item) => Item,
): Undo[] {
  const undos: Undo[] = [patchCachedItems(ids, change)];
  for (const id of ids) {
    const held = list?.item(id);
    if (!held || !list) continue;
    list.changeItem(id, change);
    undos.push(() => list.changeItem(id, () => held));
  }
  return undos;
}

/** One fewer unread on the item's feed; the undo gives it back. */
function lowerUnread(items: readonly Item[]): Undo {
  const store = useSubscriptionStore.getState();
  const feeds = items.map((item) => item.feeds?.[0]?.id).filter((id): id is string => Boolean(id));
  for (const feed of feeds) store.incrementUnread(feed, -1);
  return () => {
    for (const feed of feeds) useSubscriptionStore.getState().incrementUnread(feed, 1);
  };
}

function reloadSidebar() {
  void mutate("/sidebar");
}

export function useItemActions(item: Item | undefined, list: ReaderList | undefined) {
  const togglingContent = useRef(false);

  const toggleSaved = () => {
    if (!item || item.is_global) return;
    const saved = !item.is_saved;
    void runOptimistic({
      apply: () => changeEverywhere([item.id], list, (it) => ({ ...it, is_saved: saved })),
      send: () => patchItem(item.id, { is_saved: saved }),
      onSuccess: storeItem,
      failure: "Failed to update",
    });
  };

  const saveNotes = (notes: string) => {
    if (!item) return;
    void runOptimistic({
      apply: () => changeEverywhere([item.id], list, (it) => ({ ...it, notes })),
      send: () => patchItem(item.id, { notes }),
      onSuccess: storeItem,
      failure: errorText("Failed to save notes"),
    });
  };

  /** Creates the new names first; resolves false when nothing is left to save. */
  const saveTags = async (choices: TagChoice[]): Promise<boolean> => {
    if (!item) return false;
    const { existing, toCreate } = splitChoices(choices);
    const created: Tag[] = [];
    const failed: string[] = [];
    for (const name of toCreate) {
      try {
        created.push(await createTag(name));
      } catch {
        failed.push(name);
      }
    }
    if (failed.length) toast.error(createFailureMessage(failed));
    if (failed.length && existing.length + created.length === 0) return false;
    const known = new Map((item.tags ?? []).map((tag) => [tag.id, tag]));
    const labels = new Map(choices.map((c) => [c.value, c.label]));
    const tags: Tag[] = [...existing.map((id) => known.get(id) ?? { id, name: labels.get(id) ?? id }), ...created];
    await runOptimistic({
      apply: () => changeEverywhere([item.id], list, (it) => ({ ...it, tags })),
      send: () => patchItem(item.id, { tag_ids: tags.map((tag) => tag.id) }),
      onSuccess: (answer) => {
        storeItem(answer);
        refetchCache((key) => key.startsWith("/tags") || key.startsWith("/search/tags"));
      },
      failure: errorText("Failed to update tags"),
    });
    return true;
  };

  /** Resolves true when the content basis changed (translation and narration follow it). */
  const toggleFullContent = async (): Promise<boolean> => {
    if (!item || item.is_global || togglingContent.current) return false;
    togglingContent.current = true;
    const full = !item.prefers_full_content;
    try {
      const outcome = await runOptimistic({
        apply: () => patchCachedItems([item.id], (it) => ({ ...it, prefers_full_content: full })),
        send: () => patchItem(item.id, { prefers_full_content: full }),
        onSuccess: storeItem,
        success: full ? "Full content loaded" : "Feed content loaded",
        failure: "Failed to toggle content",
      });
      return outcome.ok;
    } finally {
      togglingContent.current = false;
    }
  };

  return { toggleSaved, saveNotes, saveTags, toggleFullContent };
}

/**
 * Opening an item the list holds as unread: one fewer unread on its feed and
 * read everywhere on the page. No request: fetching the item is what tells
 * the service it was read.
 */
export function markOpenedRead(item: Item, list: ReaderList | undefined): void {
  if (item.is_global) return;
  const held = list?.item(item.id);
  // Opened without its list (a link, a search, a reload on its route): the
  // fetch has marked it read on the service, and the answer no longer says
  // whether it was unread, so only the service's counts keep the sidebar and
  // the badge right.
  if (!held) {
    reloadSidebar();
    return;
  }
  if (held.is_read) return;
  lowerUnread([item]);
  changeEverywhere([item.id], list, (it) => ({ ...it, is_read: true }));
}

/** Leaving an item the list still holds as unread marks it read, on the service too. */
export function markLeftRead(item: Item, list: ReaderList | undefined): void {
  const held = list?.item(item.id);
  if (!held || held.is_read || item.is_global) return;
  void runOptimistic(
    {
      apply: () => [lowerUnread([item]), ...changeEverywhere([item.id], list, (it) => ({ ...it, is_read: true }))],
      send: () => markItemsRead([item.id]),
      failure: "Failed to update",
      onFailure: reloadSidebar,
    },
    // The move goes on whatever the answer: the item shows unread again in the list.
    { success: () => {}, error: () => {} },
  );
}

/** Marking the similar articles read: store, caches and counters at once, then the service. */
export function markAllRead(items: readonly Item[], list: ReaderList | undefined, send: () => Promise<unknown>) {
  const unread = items.filter((it) => !it.is_read && !it.is_global);
  return runOptimistic({
    apply: () => [
      lowerUnread(unread),
      ...changeEverywhere(
        items.map((it) => it.id),
        list,
        (it) => ({ ...it, is_read: true }),
      ),
    ],
    send,
    onSuccess: reloadSidebar,
    failure: errorText("Failed to mark similar articles as read"),
    onFailure: reloadSidebar,
  });
}
