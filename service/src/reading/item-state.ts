import type { DB } from "../db/database.js";
import { ApiError } from "../lib/errors.js";

/** Columns of a user's own state of an item that a change may set. */
export type ItemStateColumns = Partial<{ is_read: number; is_saved: number; saved_at: string | null; notes: string | null; prefers_full_content: number }>;

/** Sets state on those of the items that are in the user's library; answers how many were. */
export async function setItemsState(db: DB, userId: string, itemIds: string[], set: ItemStateColumns): Promise<number> {
  const res = await db.updateTable("user_items").set(set).where("user_id", "=", userId).where("item_id", "in", itemIds).executeTakeFirst();
  return Number(res.numUpdatedRows);
}

/**
 * Changes one item's state and, when `tagIds` is given, replaces its tags with them, in one
 * transaction: a tag id that is not the user's refuses the whole change.
 */
export async function changeItem(db: DB, userId: string, itemId: string, set: ItemStateColumns, tagIds?: string[]) {
  await db.transaction().execute(async (tx) => {
    if (Object.keys(set).length) {
      await tx.updateTable("user_items").set(set).where("user_id", "=", userId).where("item_id", "=", itemId).execute();
    }
    if (tagIds) {
      const unique = [...new Set(tagIds)];
      if (unique.length) {
        const owned = await tx.selectFrom("tags").select("id").where("user_id", "=", userId).where("id", "in", unique).execute();
        if (owned.length !== unique.length) throw new ApiError(400, "UNKNOWN_TAG", "Unknown tag id");
      }
      await tx.deleteFrom("item_tags").where("user_id", "=", userId).where("item_id", "=", itemId).execute();
      if (unique.length) {
        await tx.insertInto("item_tags").values(unique.map((tag_id) => ({ user_id: userId, item_id: itemId, tag_id }))).execute();
      }
    }
  });
}
