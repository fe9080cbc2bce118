import { sql } from "kysely";
import type { DB } from "../db/database.js";
import { type FolderRecord, listFolderRows, toFolders } from "../subscriptions/records.js";

/**
 * The user's folders with their feed counts and unread totals. Reads only what the totals need
 * from each subscription (its folder, its kind, its unread count), not the whole records.
 */
export async function folderRecords(db: DB, userId: string): Promise<FolderRecord[]> {
  const [rows, subs] = await Promise.all([
    listFolderRows(db, userId),
    db
      .selectFrom("subscriptions as s")
      .innerJoin("feeds as f", "f.id", "s.feed_id")
      .leftJoin("feed_counts as c", (j) => j.onRef("c.user_id", "=", "s.user_id").onRef("c.feed_id", "=", "s.feed_id"))
      .select(["s.folder_id", "f.source_type", sql<number>`coalesce(sum(c.unread), 0)`.as("unread_count")])
      .where("s.user_id", "=", userId)
      .where("s.folder_id", "is not", null)
      .groupBy(["s.id", "s.folder_id", "f.source_type"])
      .execute(),
  ]);
  return toFolders(
    rows,
    subs.map((s) => ({ ...s, unread_count: Number(s.unread_count) })),
  );
}
