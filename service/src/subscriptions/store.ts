import type { DB } from "../db/database.js";
import type { SubscriptionRow } from "../db/schema.js";

/** The columns of a subscription that its owner may change. */
export type SubscriptionChange = Partial<Pick<SubscriptionRow, "folder_id" | "is_active" | "is_pinned" | "notify_on_new" | "title" | "playback_speed" | "moved_from" | "moved_at">>;

/** Changes those of the subscriptions that are the user's; answers how many were. */
export async function updateSubscriptions(db: DB, userId: string, ids: string[], set: SubscriptionChange): Promise<number> {
  const res = await db.updateTable("subscriptions").set(set).where("user_id", "=", userId).where("id", "in", ids).executeTakeFirst();
  return Number(res.numUpdatedRows);
}

/** The source type of each of the user's subscriptions among `ids`. */
export async function sourceTypesOf(db: DB, userId: string, ids: string[]): Promise<string[]> {
  const rows = await db
    .selectFrom("subscriptions as s")
    .innerJoin("feeds as f", "f.id", "s.feed_id")
    .select("f.source_type")
    .where("s.user_id", "=", userId)
    .where("s.id", "in", ids)
    .execute();
  return rows.map((r) => r.source_type);
}

/** Mutes or unmutes every subscription the user keeps in the given folders; answers how many. */
export async function setActiveInFolders(db: DB, userId: string, folderIds: string[], active: boolean): Promise<number> {
  const res = await db
    .updateTable("subscriptions")
    .set({ is_active: active ? 1 : 0 })
    .where("user_id", "=", userId)
    .where("folder_id", "in", folderIds)
    .executeTakeFirst();
  return Number(res.numUpdatedRows);
}

/** Whether the user follows the stored feed. */
export async function followsFeed(db: DB, userId: string, feedId: string): Promise<boolean> {
  return !!(await db.selectFrom("subscriptions").select("id").where("user_id", "=", userId).where("feed_id", "=", feedId).executeTakeFirst());
}
