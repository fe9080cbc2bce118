import type { DB } from "../db/database.js";
import { nowIso } from "../lib/validate.js";

// Reading and writing the "Up Next" queue of a user.

/** The queued items in order, with what the player needs from the item, its feed and the user's state of it. */
export function queueRows(db: DB, userId: string) {
  return db
    .selectFrom("playback_queue as q")
    .innerJoin("items as i", "i.id", "q.item_id")
    .innerJoin("user_items as ui", (j) => j.onRef("ui.item_id", "=", "q.item_id").onRef("ui.user_id", "=", "q.user_id"))
    .leftJoin("subscriptions as s", (j) => j.onRef("s.feed_id", "=", "i.feed_id").onRef("s.user_id", "=", "q.user_id"))
    .innerJoin("feeds as f", "f.id", "i.feed_id")
    .select([
      "q.item_id",
      "q.position",
      "q.added_at",
      "i.item_type",
      "i.title",
      "i.audio_url",
      "i.artwork_url",
      "i.media_url",
      "i.media_mime",
      "i.duration_seconds",
      "ui.playback_position",
      "ui.is_read",
      "ui.prefers_full_content",
      "s.id as subscription_id",
      "s.title as custom_title",
      "f.title as feed_title",
      "f.avatar_url",
    ])
    .where("q.user_id", "=", userId)
    .orderBy("q.position")
    .execute();
}

export async function queuedItemIds(db: DB, userId: string): Promise<string[]> {
  return (await db.selectFrom("playback_queue").select("item_id").where("user_id", "=", userId).execute()).map((r) => r.item_id);
}

export async function isQueued(db: DB, userId: string, itemId: string): Promise<boolean> {
  return !!(await db.selectFrom("playback_queue").select("item_id").where("user_id", "=", userId).where("item_id", "=", itemId).executeTakeFirst());
}

/** Puts the item at the end of the queue. */
export async function appendToQueue(db: DB, userId: string, itemId: string) {
  const last = await db.selectFrom("playback_queue").select("position").where("user_id", "=", userId).orderBy("position", "desc").executeTakeFirst();
  await db.insertInto("playback_queue").values({ user_id: userId, item_id: itemId, position: (last?.position ?? -1) + 1, added_at: nowIso() }).execute();
}

/** Numbers the queued items in the given order, in one transaction. */
export async function setQueueOrder(db: DB, userId: string, itemIds: string[]) {
  await db.transaction().execute(async (tx) => {
    for (const [i, id] of itemIds.entries()) {
      await tx.updateTable("playback_queue").set({ position: i }).where("user_id", "=", userId).where("item_id", "=", id).execute();
    }
  });
}

export async function clearQueue(db: DB, userId: string) {
  await db.deleteFrom("playback_queue").where("user_id", "=", userId).execute();
}

/** Takes the item out of the queue; answers whether it was in it. */
export async function removeFromQueue(db: DB, userId: string, itemId: string): Promise<boolean> {
  const res = await db.deleteFrom("playback_queue").where("user_id", "=", userId).where("item_id", "=", itemId).executeTakeFirst();
  return Number(res.numDeletedRows) > 0;
}

export async function markPlayedNow(db: DB, userId: string, itemId: string) {
  await db.updateTable("user_items").set({ last_played_at: nowIso() }).where("user_id", "=", userId).where("item_id", "=", itemId).execute();
}
