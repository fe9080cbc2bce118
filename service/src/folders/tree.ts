/** The folder tree: its depth limit, the checks on a folder id, and moving and deleting folders. */
import type { DB } from "../db/database.js";
import type { FolderRow } from "../db/schema.js";
import { ApiError, notFound } from "../lib/errors.js";
import { newId, nowIso } from "../lib/validate.js";
import { folderSubtree, listFolderRows } from "./records.js";
import { findFolderRow, insertFolder } from "./store.js";

/** Folders nest three levels deep: depth 0, 1 and 2. */
export const MAX_DEPTH = 2;

/** Refuses a folder id that is not one of the user's folders; no id means "no folder" and passes. */
export async function assertFolder(db: DB, userId: string, folderId: string | null | undefined) {
  if (!folderId) return;
  const f = await db.selectFrom("folders").select("id").where("user_id", "=", userId).where("id", "=", folderId).executeTakeFirst();
  if (!f) throw new ApiError(400, "UNKNOWN_FOLDER", "Folder not found");
}

/** Makes a folder at the top level or under one of the user's folders; answers its id. */
export async function createFolder(db: DB, userId: string, name: string, parentId: string | null): Promise<string> {
  let depth = 0;
  if (parentId) {
    const parent = await findFolderRow(db, userId, parentId);
    if (!parent) throw new ApiError(400, "UNKNOWN_FOLDER", "Parent folder not found");
    depth = parent.depth + 1;
    if (depth > MAX_DEPTH) throw new ApiError(400, "FOLDER_TOO_DEEP", `Folders can be nested at most ${MAX_DEPTH + 1} levels deep`);
  }
  const id = newId();
  await insertFolder(db, { id, user_id: userId, name, parent_id: parentId, depth, is_pinned: 0, created_at: nowIso() });
  return id;
}

function depthBelow(rows: FolderRow[], id: string): number {
  // Height of the subtree under `id` (0 for a leaf).
  const children = rows.filter((r) => r.parent_id === id);
  return children.length ? 1 + Math.max(...children.map((c) => depthBelow(rows, c.id))) : 0;
}

/** Re-parents folders, refusing cycles and trees deeper than the allowed depth. */
export async function moveFolders(db: DB, userId: string, ids: string[], parent: string | null) {
  const rows = await listFolderRows(db, userId);
  const byId = new Map(rows.map((r) => [r.id, r]));
  const parentRow = parent ? byId.get(parent) : null;
  if (parent && !parentRow) throw new ApiError(400, "UNKNOWN_FOLDER", "Parent folder not found");
  for (const id of ids) {
    if (!byId.has(id)) throw notFound("Folder");
    if (parent && folderSubtree(rows, [id]).has(parent)) {
      throw new ApiError(400, "INVALID_PARENT", "A folder cannot be moved into itself or its subfolders");
    }
    const newDepth = parentRow ? parentRow.depth + 1 : 0;
    if (newDepth + depthBelow(rows, id) > MAX_DEPTH) {
      throw new ApiError(400, "FOLDER_TOO_DEEP", `Folders can be nested at most ${MAX_DEPTH + 1} levels deep`);
    }
  }
  await db.transaction().execute(async (tx) => {
    await tx.updateTable("folders").set({ parent_id: parent }).where("user_id", "=", userId).where("id", "in", ids).execute();
    await recomputeDepths(tx as unknown as DB, userId);
  });
}

async function recomputeDepths(db: DB, userId: string) {
  const rows = await listFolderRows(db, userId);
  const byId = new Map(rows.map((r) => [r.id, r]));
  const depthOf = (r: FolderRow, seen = 0): number =>
    r.parent_id && byId.has(r.parent_id) && seen < 10 ? 1 + depthOf(byId.get(r.parent_id)!, seen + 1) : 0;
  for (const r of rows) {
    const d = depthOf(r);
    if (d !== r.depth) await db.updateTable("folders").set({ depth: d }).where("id", "=", r.id).execute();
  }
}

/**
 * Deletes folders: their subfolders move to the top level and their subscriptions become
 * uncategorised; nothing else is removed.
 */
export async function deleteFolders(db: DB, userId: string, ids: string[]): Promise<number> {
  return db.transaction().execute(async (tx) => {
    const owned = await tx.selectFrom("folders").select("id").where("user_id", "=", userId).where("id", "in", ids).execute();
    const del = owned.map((o) => o.id);
    if (del.length === 0) return 0;
    await tx.updateTable("folders").set({ parent_id: null }).where("user_id", "=", userId).where("parent_id", "in", del).execute();
    await tx.updateTable("subscriptions").set({ folder_id: null }).where("user_id", "=", userId).where("folder_id", "in", del).execute();
    await tx.deleteFrom("folders").where("user_id", "=", userId).where("id", "in", del).execute();
    await recomputeDepths(tx as unknown as DB, userId);
    return del.length;
  });
}
