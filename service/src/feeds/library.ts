import type { DB } from "../db/database.js";
import type { FeedRow, ItemRow, SubscriptionRow } from "../db/schema.js";
import { nowIso, orderedId } from "../lib/validate.js";
import type { ParsedFeed } from "./parse.js";
import { itemTexts, type PreparedItem } from "./feed-reading.js";
import { retryConflicts } from "../db/retry.js";
import { mergeFeedInto, type MovedSubscription } from "./merge.js";
import { tellStored } from "./new-items.js";
import { recordHub } from "./websub/store.js";

/**
 * Creates the feed record for an address, or refreshes its descriptive fields, and keeps the hub
 * that pushes its updates when it announced one.
 */
export async function upsertFeed(db: DB, url: string, parsed: ParsedFeed, sourceType = parsed.source_type): Promise<FeedRow> {
  const feed = await putFeed(db, url, parsed, sourceType);
  if (parsed.websub) await recordHub(db, feed.id, parsed.websub, nowIso());
  return feed;
}

async function putFeed(db: DB, url: string, parsed: ParsedFeed, sourceType: string): Promise<FeedRow> {
  const existing = await db.selectFrom("feeds").selectAll().where("url", "=", url).executeTakeFirst();
  if (existing) {
    // New descriptive fields raise the subscribers' versions, which another feed's items may be
    // raising in another order at the same time: the lone statement is simply run again then.
    // Inside a caller's transaction a conflict aborts the whole of it, so it is the caller's to retry.
    const update = () =>
      db
        .updateTable("feeds")
        .set({
          title: parsed.title,
          website: parsed.website,
          description: parsed.description,
          avatar_url: parsed.avatar_url,
          artist: parsed.artist,
          language: parsed.language,
          ...(parsed.history_capped === undefined ? {} : { history_capped: parsed.history_capped ? 1 : 0 }),
        })
        .where("id", "=", existing.id)
        .execute();
    await (db.isTransaction ? update() : retryConflicts(update));
    return { ...existing, title: parsed.title, website: parsed.website };
  }
  const row: FeedRow = {
    id: orderedId(),
    url,
    title: parsed.title,
    website: parsed.website,
    description: parsed.description,
    source_type: sourceType,
    avatar_url: parsed.avatar_url,
    artist: parsed.artist,
    language: parsed.language,
    etag: null,
    last_modified: null,
    last_fetched_at: null,
    last_update: null,
    error_count: 0,
    last_error: null,
    history_capped: parsed.history_capped ? 1 : 0,
    created_at: nowIso(),
    last_success_at: null,
    next_check_at: null,
    failing_since: null,
  };
  await db.insertInto("feeds").values(row).onConflict((oc) => oc.column("url").doNothing()).execute();
  return (await db.selectFrom("feeds").selectAll().where("url", "=", url).executeTakeFirstOrThrow()) as FeedRow;
}

/**
 * Stores the items not seen before (by guid), gives them to every subscriber, and tells the
 * listeners of new items (see new-items.ts) once they are stored.
 */
export async function storeItems(db: DB, feed: FeedRow, parsed: PreparedItem[]): Promise<ItemRow[]> {
  if (parsed.length === 0) return [];
  // Giving items to every subscriber raises those readers' versions, which a grouping may be
  // raising in another order at the same time (see retryConflicts).
  const fresh = await retryConflicts(() => db.transaction().execute((tx) => insertNewItems(tx as unknown as DB, feed, parsed)));
  await tellStored(db, fresh);
  return fresh;
}

/**
 * The writing half of `storeItems`, inside the caller's transaction: answers the new items, of
 * which the caller tells the listeners (`tellStored`) once the transaction has committed. A known
 * item that comes again edited (its content hash changed) is updated in place, not stored twice.
 */
export async function insertNewItems(tx: DB, feed: FeedRow, parsed: PreparedItem[]): Promise<ItemRow[]> {
  if (parsed.length === 0) return [];
  const guids = parsed.map((p) => p.guid);
  const known = new Map<string, { id: string; content_hash: string | null }>();
  for (let i = 0; i < guids.length; i += 500) {
    const rows = await tx
      .selectFrom("items")
      .select(["id", "guid", "content_hash"])
      .where("feed_id", "=", feed.id)
      .where("guid", "in", guids.slice(i, i + 500))
      .execute();
    for (const r of rows) known.set(r.guid, { id: r.id, content_hash: r.content_hash });
  }
  const now = nowIso();
  const fresh: ItemRow[] = [];
  const seen = new Set<string>();
  for (const p of parsed) {
    if (seen.has(p.guid)) continue;
    seen.add(p.guid);
    const stored = known.get(p.guid);
    if (stored) {
      await updateEditedItem(tx, feed, stored, p);
      continue;
    }
    fresh.push({
      id: orderedId(),
      feed_id: feed.id,
      guid: p.guid,
      item_type: p.item_type,
      published_at: p.published_at ?? now,
      ...itemText(feed, p),
      created_at: now,
    });
  }
  if (fresh.length === 0) return [];
  for (let i = 0; i < fresh.length; i += 100) {
    await tx.insertInto("items").values(fresh.slice(i, i + 100)).execute();
  }
  // Each reader's version row is locked by the statement that gives them the items, and the feed's
  // update below locks all of them in id order: given in that same order, two feeds stored at once
  // for the same readers wait for each other instead of deadlocking.
  const subs = await tx.selectFrom("subscriptions").select("user_id").where("feed_id", "=", feed.id).orderBy("user_id").execute();
  for (const s of subs) await insertUserItems(tx, s.user_id, fresh);
  const latest = fresh.reduce((a, b) => (a.published_at > b.published_at ? a : b)).published_at;
  if (!feed.last_update || latest > feed.last_update) {
    await tx.updateTable("feeds").set({ last_update: latest }).where("id", "=", feed.id).execute();
  }
  return fresh;
}

/** What an item shows of the feed's copy: the columns an edit of the item rewrites. */
function itemText(feed: FeedRow, p: PreparedItem) {
  const language = p.language ?? feed.language ?? null;
  // Made on a worker thread when the items came from a fetch; here for the few stored otherwise.
  const texts = p.texts ?? itemTexts(p, language);
  return {
    title: p.title,
    canonical_url: p.canonical_url,
    author: p.author,
    summary: p.summary,
    content: p.content,
    search_text: texts.search_text,
    media_url: p.media_url,
    audio_url: p.audio_url,
    media_mime: p.media_mime,
    artwork_url: p.artwork_url,
    duration_seconds: p.duration_seconds,
    language,
    episode_number: p.episode_number ?? null,
    explicit: p.explicit ? 1 : 0,
    platform_metadata: p.platform_metadata ? JSON.stringify(p.platform_metadata) : null,
    ai_summary: texts.ai_summary,
    enclosures: p.enclosures?.length ? JSON.stringify(p.enclosures) : null,
    categories: p.categories?.length ? JSON.stringify(p.categories) : null,
    content_hash: p.content_hash ?? null,
  };
}

/**
 * Brings a stored item up to the feed's edited copy. An item stored before hashes were kept only
 * gets its hash: whether it changed since cannot be told, and rewriting every such item at once
 * would show them all as changed.
 */
async function updateEditedItem(tx: DB, feed: FeedRow, stored: { id: string; content_hash: string | null }, p: PreparedItem) {
  if (!p.content_hash || p.content_hash === stored.content_hash) return;
  const set = stored.content_hash === null ? { content_hash: p.content_hash } : itemText(feed, p);
  await tx.updateTable("items").set(set).where("id", "=", stored.id).execute();
}

async function insertUserItems(db: DB, userId: string, items: Pick<ItemRow, "id" | "feed_id" | "item_type" | "published_at">[]) {
  for (let i = 0; i < items.length; i += 100) {
    await db
      .insertInto("user_items")
      .values(
        items.slice(i, i + 100).map((it) => ({
          user_id: userId,
          item_id: it.id,
          feed_id: it.feed_id,
          item_type: it.item_type,
          published_at: it.published_at,
          is_read: 0,
          is_saved: 0,
          saved_at: null,
          notes: null,
          prefers_full_content: 0,
          playback_position: null,
          last_played_at: null,
        })),
      )
      .onConflict((oc) => oc.columns(["user_id", "item_id"]).doNothing())
      .execute();
  }
}

export const findFeed = (db: DB, id: string) => db.selectFrom("feeds").selectAll().where("id", "=", id).executeTakeFirst();

/**
 * Subscribes a user to a stored feed and gives them its existing items. Answers the subscription
 * and whether it was new.
 */
export async function subscribe(
  db: DB,
  userId: string,
  feed: FeedRow,
  folderId: string | null,
  extra: Partial<SubscriptionRow> = {},
): Promise<{ subscription: SubscriptionRow; created: boolean }> {
  return db.transaction().execute((tx) => addSubscription(tx as unknown as DB, userId, feed, folderId, extra));
}

/** `subscribe` inside the caller's transaction. */
export async function addSubscription(
  db: DB,
  userId: string,
  feed: FeedRow,
  folderId: string | null,
  extra: Partial<SubscriptionRow> = {},
): Promise<{ subscription: SubscriptionRow; created: boolean }> {
  const existing = await db
    .selectFrom("subscriptions")
    .selectAll()
    .where("user_id", "=", userId)
    .where("feed_id", "=", feed.id)
    .executeTakeFirst();
  if (existing) return { subscription: existing, created: false };
  const sub: SubscriptionRow = {
    id: orderedId(),
    user_id: userId,
    feed_id: feed.id,
    title: null,
    folder_id: folderId,
    is_pinned: 0,
    is_active: 1,
    notify_on_new: 0,
    playback_speed: null,
    newsletter_address: null,
    created_at: nowIso(),
    moved_from: null,
    moved_at: null,
    ...extra,
  };
  await db.insertInto("subscriptions").values(sub).execute();
  const items = await db.selectFrom("items").select(["id", "feed_id", "item_type", "published_at"]).where("feed_id", "=", feed.id).execute();
  await insertUserItems(db, userId, items);
  return { subscription: sub, created: true };
}

export interface StoredFeed {
  feed: FeedRow;
  subscription: SubscriptionRow;
  /** Whether the subscription is new; an existing one asked for another folder was moved there. */
  created: boolean;
  moved: boolean;
  /** Items stored for the first time, to be told of (`tellStored`) once the transaction commits. */
  fresh: ItemRow[];
}

/**
 * Stores a fetched feed and its new items and subscribes the user to it, all inside the caller's
 * transaction. The validators are kept so the refresher's first request can already be conditional.
 */
export async function storeFetchedFeed(
  tx: DB,
  userId: string,
  url: string,
  parsed: ParsedFeed,
  validators: { etag: string | null; last_modified: string | null },
  folderId: string | null,
): Promise<StoredFeed> {
  const feed = await upsertFeed(tx, url, parsed);
  const fresh = await insertNewItems(tx, feed, parsed.items);
  await tx
    .updateTable("feeds")
    .set({ ...validators, last_fetched_at: nowIso(), last_success_at: nowIso(), error_count: 0, last_error: null, failing_since: null, next_check_at: null })
    .where("id", "=", feed.id)
    .execute();
  const { subscription, created } = await addSubscription(tx, userId, feed, folderId);
  const moved = !created && folderId !== null && folderId !== subscription.folder_id;
  if (moved) await tx.updateTable("subscriptions").set({ folder_id: folderId }).where("id", "=", subscription.id).execute();
  return { feed, subscription, created, moved, fresh };
}

/** Removes subscriptions and the per-user item state that came with them. */
export async function unsubscribe(db: DB, userId: string, subscriptionIds: string[]): Promise<number> {
  if (subscriptionIds.length === 0) return 0;
  return db.transaction().execute(async (tx) => {
    const subs = await tx
      .selectFrom("subscriptions")
      .select(["id", "feed_id"])
      .where("user_id", "=", userId)
      .where("id", "in", subscriptionIds)
      .execute();
    if (subs.length === 0) return 0;
    const feedIds = subs.map((s) => s.feed_id);
    await tx.deleteFrom("user_items").where("user_id", "=", userId).where("feed_id", "in", feedIds).execute();
    await tx
      .deleteFrom("subscriptions")
      .where("user_id", "=", userId)
      .where(
        "id",
        "in",
        subs.map((s) => s.id),
      )
      .execute();
    return subs.length;
  });
}

/**
 * Gives a feed the address it moved to and leaves each subscription a notice of the old one. When
 * that address is already another stored feed, the two become that one (see feeds/merge.ts).
 * Answers the feed as it now is and the subscriptions told.
 */
export async function moveFeed(db: DB, feed: FeedRow, to: string, at: string): Promise<{ feed: FeedRow; subscriptions: MovedSubscription[] }> {
  return retryConflicts(() =>
    db.transaction().execute(async (tx) => {
      const taken = (await tx.selectFrom("feeds").selectAll().where("url", "=", to).executeTakeFirst()) as FeedRow | undefined;
      if (taken && taken.id !== feed.id) {
        return { feed: taken, subscriptions: await mergeFeedInto(tx as unknown as DB, feed, taken, at) };
      }
      await tx.updateTable("feeds").set({ url: to }).where("id", "=", feed.id).execute();
      await tx.updateTable("subscriptions").set({ moved_from: feed.url, moved_at: at }).where("feed_id", "=", feed.id).execute();
      return {
        feed: { ...feed, url: to },
        subscriptions: await tx.selectFrom("subscriptions").select(["id", "user_id", "title"]).where("feed_id", "=", feed.id).execute(),
      };
    }),
  );
}
