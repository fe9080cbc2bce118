import { sql } from "kysely";
import type { DB } from "../db/database.js";
import type { FolderRecord } from "../../../contract/folder-record.js";
import type { SubscriptionRecord } from "../../../contract/subscription-record.js";
import type { FolderRow } from "../db/schema.js";
import { bool } from "../lib/validate.js";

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

/**
 * Folder records with unread totals that include subfolders; podcasts never count towards a folder's
 * unread total because their "unread" means "unplayed".
 */
export function toFolders(folders: FolderRow[], subs: Pick<SubscriptionRecord, "folder_id" | "source_type" | "unread_count">[]): FolderRecord[] {
  const own = new Map<string, number>();
  const feedCount = new Map<string, number>();
  for (const s of subs) {
    if (!s.folder_id) continue;
    feedCount.set(s.folder_id, (feedCount.get(s.folder_id) ?? 0) + 1);
    if (s.source_type === "podcast") continue;
    own.set(s.folder_id, (own.get(s.folder_id) ?? 0) + s.unread_count);
  }
  const total = new Map(own);
  const byId = new Map(folders.map((f) => [f.id, f]));
  for (const f of [...folders].sort((a, b) => b.depth - a.depth)) {
    if (f.parent_id && byId.has(f.parent_id)) {
      total.set(f.parent_id, (total.get(f.parent_id) ?? 0) + (total.get(f.id) ?? 0));
    }
  }
  return folders.map((f) => ({
    id: f.id,
    name: f.name,
    parent_id: f.parent_id,
    depth: f.depth,
    is_pinned: bool(f.is_pinned),
    unread_count: total.get(f.id) ?? 0,
    feed_count: feedCount.get(f.id) ?? 0,
    created_at: f.created_at,
  }));
}

export async function listFolderRows(db: DB, userId: string): Promise<FolderRow[]> {
  return db.selectFrom("folders").selectAll().where("user_id", "=", userId).orderBy("name").execute();
}

/** The ids of a folder and all folders below it. */
export function folderSubtree(folders: Pick<FolderRow, "id" | "parent_id">[], rootIds: string[]): Set<string> {
  const out = new Set<string>(rootIds);
  let grew = true;
  while (grew) {
    grew = false;
    for (const f of folders) {
      if (f.parent_id && out.has(f.parent_id) && !out.has(f.id)) {
        out.add(f.id);
        grew = true;
      }
    }
  }
  return out;
}
