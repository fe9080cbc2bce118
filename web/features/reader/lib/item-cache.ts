// The reader's item changes in every cached answer that holds the item.

import type { Item } from "@/lib/api/records";
import { updateCachedItems } from "@/lib/api/item-cache";
import type { Undo } from "@/lib/optimistic";

/** Applies the change to every cached copy of the items; returns the undo. */
export function patchCachedItems(ids: readonly string[], change: (item: Item) => Item): Undo {
  const wanted = new Set(ids);
  return updateCachedItems((item) => wanted.has(item.id), change);
}

/** Stores the service's answer as the item, wherever it is cached. */
export function storeItem(item: Item): void {
  patchCachedItems([item.id], () => item);
}
