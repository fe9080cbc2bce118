// Which items a read change touches and what it does to the unread counters.

import type { Item } from "@/lib/api/records";

/** Items a local "read" would change: unread ones from the user's own library. */
export function readableItems(items: Item[]): Item[] {
  return items.filter((item) => !item.is_read && !item.is_global);
}

/**
 * The change of each feed's unread count when these items switch to
 * `isRead`: items already in that state and global items count for nothing;
 * each other item moves its first feed by one.
 */
export function unreadDeltas(items: Item[], isRead: boolean): Map<string, number> {
  const deltas = new Map<string, number>();
  for (const item of items) {
    if (item.is_global || item.is_read === isRead) continue;
    const feedId = item.feeds?.[0]?.id;
    if (!feedId) continue;
    deltas.set(feedId, (deltas.get(feedId) ?? 0) + (isRead ? -1 : 1));
  }
  return deltas;
}

/** The deltas that undo these. */
export function invertDeltas(deltas: Map<string, number>): Map<string, number> {
  return new Map([...deltas].map(([id, delta]) => [id, -delta]));
}
