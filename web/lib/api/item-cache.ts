// Item changes shown at once in every cached answer that holds the item: a
// single item, a page of items, or the pages of a paged list. Anything else
// in the cache is left as it is. Stores that keep loaded items of their own
// (the open list's pages) register as holders and follow the same changes,
// so an action anywhere on the page reaches the list on screen.

import type { Item } from "./records";
import type { Undo } from "../optimistic";
import { patchCache, type CacheAccess } from "./cache-patch";

function isItem(value: unknown): value is Item {
  return typeof value === "object" && value !== null && "id" in value && "item_type" in value;
}

/** Applies `change` to every item `match` accepts; returns the same object when nothing changed. */
export function mapItems(data: unknown, match: (item: Item) => boolean, change: (item: Item) => Item): unknown {
  if (Array.isArray(data)) {
    let changed = false;
    const next = data.map((entry) => {
      const mapped = mapItems(entry, match, change);
      if (mapped !== entry) changed = true;
      return mapped;
    });
    return changed ? next : data;
  }
  if (isItem(data)) return match(data) ? change(data) : data;
  if (typeof data === "object" && data !== null && Array.isArray((data as { data?: unknown }).data)) {
    const page = data as { data: unknown[] };
    const items = mapItems(page.data, match, change);
    return items === page.data ? data : { ...page, data: items };
  }
  return data;
}

/** A store outside the response cache that keeps loaded items; each step hands back its undo. */
export interface ItemHolder {
  update(match: (item: Item) => boolean, change: (item: Item) => Item): Undo;
  drop(match: (item: Item) => boolean): Undo;
}

const holders = new Set<ItemHolder>();

/** Lets a store follow every cached item change; returns the unregistration. */
export function registerItemHolder(holder: ItemHolder): () => void {
  holders.add(holder);
  return () => holders.delete(holder);
}

/** The response cache's undo and each holder's, as one undo. */
function withHolders(cacheUndo: Undo, step: (holder: ItemHolder) => Undo): Undo {
  const undos = [cacheUndo, ...Array.from(holders, step)];
  return () => {
    for (const undo of undos.reverse()) undo();
  };
}

/** Changes the matching items in every cached answer and holder; returns the undo. */
export function updateCachedItems(
  match: (item: Item) => boolean,
  change: (item: Item) => Item,
  access?: CacheAccess,
): Undo {
  const cacheUndo = patchCache(
    (_key) => true,
    (data: unknown) => mapItems(data, match, change),
    access,
  );
  return withHolders(cacheUndo, (holder) => holder.update(match, change));
}

/** Whether the item belongs to one of the subscriptions. */
export function itemInSubscriptions(item: Item, ids: ReadonlySet<string>): boolean {
  return item.feeds?.some((feed) => ids.has(feed.id)) ?? false;
}

/** Removes the matching items from every cached list; returns the same object when nothing changed. */
export function dropItems(data: unknown, match: (item: Item) => boolean): unknown {
  if (Array.isArray(data)) {
    let changed = false;
    const next: unknown[] = [];
    for (const entry of data) {
      if (isItem(entry) && match(entry)) {
        changed = true;
        continue;
      }
      const kept = dropItems(entry, match);
      if (kept !== entry) changed = true;
      next.push(kept);
    }
    return changed ? next : data;
  }
  if (!isItem(data) && typeof data === "object" && data !== null && Array.isArray((data as { data?: unknown }).data)) {
    const page = data as { data: unknown[] };
    const items = dropItems(page.data, match);
    return items === page.data ? data : { ...page, data: items };
  }
  return data;
}

/** Takes the matching items out of every cached list and holder (a single item's own answer stays); returns the undo. */
export function dropCachedItems(match: (item: Item) => boolean, access?: CacheAccess): Undo {
  const cacheUndo = patchCache(
    (_key) => true,
    (data: unknown) => dropItems(data, match),
    access,
  );
  return withHolders(cacheUndo, (holder) => holder.drop(match));
}

/** Whether every subscription the item belongs to is one of these: it leaves the lists with them. */
export function itemOnlyIn(item: Item, ids: ReadonlySet<string>): boolean {
  return (item.feeds?.length ?? 0) > 0 && item.feeds.every((feed) => ids.has(feed.id));
}
