import type { DB } from "../db/database.js";
import type { ItemRow } from "../db/schema.js";
import { errorText, logger } from "../lib/logger.js";

/**
 * What hears of new items: the webhooks, one event per subscriber and item, when the refresher or
 * a newsletter announces them; story grouping, of every item stored for the first time, whichever
 * path stored it (a refresh, a subscription, an import, a newsletter). Declared here, where items
 * are stored, so feeds depend on none of those that listen; the service registers them.
 */
export interface NewItemListener {
  /** One new item for one of its subscribers, by its kind. */
  emit?(userId: string, eventType: "article.new" | "episode.new" | "newsletter.new", data: unknown): void;
  /** Items stored for the first time, once the transaction that stored them has committed. */
  stored?(items: ItemRow[]): Promise<void>;
}

/** The listeners of each database's new items; keyed by the handle, so instances in one process stay apart. */
const listeners = new WeakMap<object, Set<NewItemListener>>();

/** Lets `listener` hear of the items stored through `db` from now on; answers the call that stops it. */
export function listenToNewItems(db: DB, listener: NewItemListener): () => void {
  let set = listeners.get(db);
  if (!set) listeners.set(db, (set = new Set()));
  set.add(listener);
  return () => void set.delete(listener);
}

/**
 * Tells the listeners of `db` of items stored for the first time. The items are stored whatever
 * becomes of this: a listener's failure is logged, never the caller's.
 */
export async function tellStored(db: DB, items: ItemRow[]): Promise<void> {
  if (items.length === 0) return;
  for (const listener of listeners.get(db) ?? []) {
    await listener.stored?.(items).catch((e) => logger.error(`telling of new items failed: ${errorText(e)}`));
  }
}
