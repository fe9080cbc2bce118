import type { DB } from "../db/database.js";
import type { FolderRow } from "../db/schema.js";

/** The columns of a folder that change without touching the tree. */
export type FolderChange = Partial<Pick<FolderRow, "name" | "is_pinned">>;

export const findFolderRow = (db: DB, userId: string, id: string) =>
  db.selectFrom("folders").selectAll().where("user_id", "=", userId).where("id", "=", id).executeTakeFirst();

export async function insertFolder(db: DB, row: FolderRow) {
  await db.insertInto("folders").values(row).execute();
}

export async function updateFolders(db: DB, userId: string, ids: string[], set: FolderChange) {
  await db.updateTable("folders").set(set).where("user_id", "=", userId).where("id", "in", ids).execute();
}
