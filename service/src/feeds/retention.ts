import { setImmediate } from "node:timers/promises";
import type { ExpressionBuilder } from "kysely";
import type { DB } from "../db/database.js";
import type { ItemRow, Tables } from "../db/schema.js";

/**
 * How many items a feed keeps: its newest 2,000, which is months of a busy news feed and years of
 * most. Older ones are removed unless a reader holds on to them (saved, tagged, noted, queued, read
 * in full, listened to or narrated), so a feed that keeps inventing items cannot grow the store
 * without bound. The count is above the items taken from one fetch, so a feed's current document
 * never falls out of what is kept.
 */
export const ITEMS_KEPT_PER_FEED = 2000;

/** Deleted per statement: each also removes the item's reader rows, search entry and counts. */
const BATCH = 100;

/** The oldest item a feed keeps by count; none while it holds fewer than `keep`. */
function edge(db: DB, feedId: string, keep: number) {
  return db
    .selectFrom("items")
    .select(["published_at", "id"])
    .where("feed_id", "=", feedId)
    .orderBy("published_at", "desc")
    .orderBy("id", "desc")
    .limit(1)
    .offset(keep - 1)
    .executeTakeFirst();
}

/**
 * The date at or before which a new dated item of the feed would be removed as soon as it was
 * stored; null while the feed holds fewer items than it keeps. Such items are not stored at all,
 * or every fetch would store them again.
 */
export async function retentionCutoff(db: DB, feedId: string, keep = ITEMS_KEPT_PER_FEED): Promise<string | null> {
  return (await edge(db, feedId, keep))?.published_at ?? null;
}

/** Whether a reader holds on to item `i`. */
function heldOn(eb: ExpressionBuilder<Tables & { i: ItemRow }, "i">) {
  return eb.or([
    eb.exists(
      eb
        .selectFrom("user_items as u")
        .select("u.item_id")
        .whereRef("u.item_id", "=", "i.id")
        .where((w) =>
          w.or([
            w("u.is_saved", "=", 1),
            w("u.notes", "is not", null),
            w("u.prefers_full_content", "=", 1),
            w("u.playback_position", "is not", null),
            w("u.last_played_at", "is not", null),
          ]),
        ),
    ),
    eb.exists(eb.selectFrom("item_tags as t").select("t.item_id").whereRef("t.item_id", "=", "i.id")),
    eb.exists(eb.selectFrom("playback_queue as q").select("q.item_id").whereRef("q.item_id", "=", "i.id")),
    // A narration's audio file lives on disk under the item's record.
    eb.exists(eb.selectFrom("narrations as n").select("n.item_id").whereRef("n.item_id", "=", "i.id")),
  ]);
}

/** Removes the feed's items beyond its newest `keep` that no reader holds on to; answers how many. */
export async function pruneFeed(db: DB, feedId: string, keep = ITEMS_KEPT_PER_FEED): Promise<number> {
  const last = await edge(db, feedId, keep);
  if (!last) return 0;
  let removed = 0;
  for (;;) {
    const rows = await db
      .selectFrom("items as i")
      .select("i.id")
      .where("i.feed_id", "=", feedId)
      .where((eb) => eb.or([eb("i.published_at", "<", last.published_at), eb.and([eb("i.published_at", "=", last.published_at), eb("i.id", "<", last.id)])]))
      .where((eb) => eb.not(heldOn(eb)))
      .limit(BATCH)
      .execute();
    if (rows.length === 0) return removed;
    // Asked again as they go: a reader may have saved one since it was chosen.
    const [deleted] = await db
      .deleteFrom("items as i")
      .where(
        "i.id",
        "in",
        rows.map((r) => r.id),
      )
      .where((eb) => eb.not(heldOn(eb)))
      .execute();
    removed += Number(deleted.numDeletedRows);
    // Other requests get the database between batches.
    await setImmediate();
  }
}
