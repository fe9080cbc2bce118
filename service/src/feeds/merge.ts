import { sql } from "kysely";
import type { DB } from "../db/database.js";
import type { FeedRow, SubscriptionRow, UserItemRow } from "../db/schema.js";

/** A subscription that was told its feed moved: the one that now reads the surviving feed. */
export type MovedSubscription = Pick<SubscriptionRow, "id" | "user_id" | "title">;

/**
 * Folds the feed `from` into `into`, which already lives at the address `from` moved to, inside
 * the caller's transaction. Afterwards `from` is gone and nothing its readers had is lost:
 *
 * - each subscription moves to `into`; a reader who followed both keeps the subscription to
 *   `into`, which takes the other's title, folder, pin and alerts where it had none of its own;
 * - an item both feeds carry (the same guid) is kept once, with the reader's read, saved, note,
 *   playback and tag state of either copy; the other items move over;
 * - every subscriber of `into` holds every item of it, and the unread counts are made again.
 *
 * Answers the subscriptions that now carry the notice of the move.
 */
export async function mergeFeedInto(tx: DB, from: FeedRow, into: FeedRow, at: string): Promise<MovedSubscription[]> {
  const told = await mergeSubscriptions(tx, from, into, at);
  await mergeDuplicateItems(tx, from, into);
  await tx.updateTable("items").set({ feed_id: into.id }).where("feed_id", "=", from.id).execute();
  await tx.updateTable("user_items").set({ feed_id: into.id }).where("feed_id", "=", from.id).execute();
  await tx.updateTable("stories").set({ feed_id: into.id }).where("feed_id", "=", from.id).execute();
  await giveItemsToSubscribers(tx, into.id);
  await recount(tx, from.id, into.id);
  if (from.last_update && (!into.last_update || from.last_update > into.last_update)) {
    await tx.updateTable("feeds").set({ last_update: from.last_update }).where("id", "=", into.id).execute();
  }
  await tx.deleteFrom("feeds").where("id", "=", from.id).execute();
  return told;
}

async function mergeSubscriptions(tx: DB, from: FeedRow, into: FeedRow, at: string): Promise<MovedSubscription[]> {
  const moving = (await tx.selectFrom("subscriptions").selectAll().where("feed_id", "=", from.id).execute()) as SubscriptionRow[];
  if (moving.length === 0) return [];
  const staying = (await tx
    .selectFrom("subscriptions")
    .selectAll()
    .where("feed_id", "=", into.id)
    .where(
      "user_id",
      "in",
      moving.map((s) => s.user_id),
    )
    .execute()) as SubscriptionRow[];
  const kept = new Map(staying.map((s) => [s.user_id, s]));
  const notice = { moved_from: from.url, moved_at: at };
  const told: MovedSubscription[] = [];
  for (const s of moving) {
    const other = kept.get(s.user_id);
    if (!other) {
      await tx.updateTable("subscriptions").set({ feed_id: into.id, ...notice }).where("id", "=", s.id).execute();
      told.push({ id: s.id, user_id: s.user_id, title: s.title });
      continue;
    }
    const title = other.title ?? s.title;
    await tx
      .updateTable("subscriptions")
      .set({
        title,
        folder_id: other.folder_id ?? s.folder_id,
        is_pinned: Math.max(other.is_pinned, s.is_pinned),
        notify_on_new: Math.max(other.notify_on_new, s.notify_on_new),
        playback_speed: other.playback_speed ?? s.playback_speed,
        ...notice,
      })
      .where("id", "=", other.id)
      .execute();
    await tx.deleteFrom("subscriptions").where("id", "=", s.id).execute();
    told.push({ id: other.id, user_id: other.user_id, title });
  }
  return told;
}

/**
 * Items of `from` that `into` carries too: each reader's state of the copy that goes is laid onto
 * the copy that stays (read or saved in either is read or saved), then the copy goes.
 */
async function mergeDuplicateItems(tx: DB, from: FeedRow, into: FeedRow) {
  const pairs = await tx
    .selectFrom("items as gone")
    .innerJoin("items as kept", (j) => j.onRef("kept.guid", "=", "gone.guid").on("kept.feed_id", "=", into.id))
    .select(["gone.id as goneId", "kept.id as keptId", "kept.item_type", "kept.published_at"])
    .where("gone.feed_id", "=", from.id)
    .execute();
  for (const pair of pairs) {
    const states = (await tx.selectFrom("user_items").selectAll().where("item_id", "=", pair.goneId).execute()) as UserItemRow[];
    for (const s of states) {
      const current = (await tx
        .selectFrom("user_items")
        .selectAll()
        .where("user_id", "=", s.user_id)
        .where("item_id", "=", pair.keptId)
        .executeTakeFirst()) as UserItemRow | undefined;
      if (!current) {
        await tx
          .insertInto("user_items")
          .values({ ...s, item_id: pair.keptId, feed_id: into.id, item_type: pair.item_type, published_at: pair.published_at })
          .execute();
        continue;
      }
      await tx
        .updateTable("user_items")
        .set({
          is_read: Math.max(current.is_read, s.is_read),
          is_saved: Math.max(current.is_saved, s.is_saved),
          saved_at: current.saved_at ?? s.saved_at,
          notes: current.notes ?? s.notes,
          prefers_full_content: Math.max(current.prefers_full_content, s.prefers_full_content),
          playback_position: current.playback_position ?? s.playback_position,
          last_played_at: current.last_played_at ?? s.last_played_at,
        })
        .where("user_id", "=", s.user_id)
        .where("item_id", "=", pair.keptId)
        .execute();
    }
    const tags = await tx.selectFrom("item_tags").select(["user_id", "tag_id"]).where("item_id", "=", pair.goneId).execute();
    if (tags.length) {
      await tx
        .insertInto("item_tags")
        .values(tags.map((t) => ({ ...t, item_id: pair.keptId })))
        .onConflict((oc) => oc.doNothing())
        .execute();
    }
    const queued = await tx.selectFrom("playback_queue").selectAll().where("item_id", "=", pair.goneId).execute();
    if (queued.length) {
      await tx
        .insertInto("playback_queue")
        .values(queued.map((q) => ({ ...q, item_id: pair.keptId })))
        .onConflict((oc) => oc.doNothing())
        .execute();
    }
    // Its reader state, tags and queue places went with it; the kept copy has them now.
    await tx.deleteFrom("items").where("id", "=", pair.goneId).execute();
  }
}

/** Gives each subscriber of the feed, unread, the items of it they do not hold yet. */
async function giveItemsToSubscribers(tx: DB, feedId: string) {
  await tx
    .insertInto("user_items")
    .columns(["user_id", "item_id", "feed_id", "item_type", "published_at", "is_read", "is_saved", "prefers_full_content"])
    .expression(
      tx
        .selectFrom("subscriptions as s")
        .innerJoin("items as i", "i.feed_id", "s.feed_id")
        .select(["s.user_id", "i.id", "i.feed_id", "i.item_type", "i.published_at", sql<number>`0`.as("is_read"), sql<number>`0`.as("is_saved"), sql<number>`0`.as("prefers_full_content")])
        .where("s.feed_id", "=", feedId),
    )
    .onConflict((oc) => oc.columns(["user_id", "item_id"]).doNothing())
    .execute();
}

/**
 * The counters follow inserts, deletes and read changes of reader items, not a change of their
 * feed: the two feeds' counters are made again from the rows.
 */
async function recount(tx: DB, fromId: string, intoId: string) {
  await tx.deleteFrom("feed_counts").where("feed_id", "in", [fromId, intoId]).execute();
  await tx
    .insertInto("feed_counts")
    .columns(["user_id", "feed_id", "item_type", "total", "unread"])
    .expression(
      tx
        .selectFrom("user_items")
        .select(["user_id", "feed_id", "item_type", sql<number>`count(*)`.as("total"), sql<number>`sum(1 - is_read)`.as("unread")])
        .where("feed_id", "=", intoId)
        .groupBy(["user_id", "feed_id", "item_type"]),
    )
    .execute();
}
