import type { Services } from "../../services.js";
import { notFound } from "../../lib/errors.js";
import { pageOfList } from "../../lib/paging.js";
import { folderRecords, folderSubtree, listFolderRows } from "../../folders/records.js";
import { updateFolders, type FolderChange } from "../../folders/store.js";
import { createFolder, deleteFolders, moveFolders } from "../../folders/tree.js";
import { setActiveInFolders } from "../../subscriptions/store.js";
import { plural } from "../../lib/plural.js";

export interface FolderPatch {
  name?: string;
  parent_id?: string | null;
  is_pinned?: boolean;
}

function toColumns(p: FolderPatch): FolderChange {
  const set: FolderChange = {};
  if (p.name !== undefined) set.name = p.name;
  if (p.is_pinned !== undefined) set.is_pinned = p.is_pinned ? 1 : 0;
  return set;
}

/** What each folder endpoint does, given its checked input: answers the body the route sends. */
export function folderHandlers({ db }: Services) {
  async function one(userId: string, id: string) {
    const f = (await folderRecords(db, userId)).find((r) => r.id === id);
    if (!f) throw notFound("Folder");
    return f;
  }

  return {
    one,

    list: async (userId: string, limit: number, offset: number) => pageOfList(await folderRecords(db, userId), limit, offset),

    async create(userId: string, name: string, parentId: string | null) {
      return one(userId, await createFolder(db, userId, name, parentId));
    },

    // Only moving and pinning apply to several folders at once; names stay one folder's own.
    async changeMany(userId: string, ids: string[], patch: Omit<FolderPatch, "name">) {
      if (patch.parent_id !== undefined) await moveFolders(db, userId, ids, patch.parent_id);
      if (patch.is_pinned !== undefined) await updateFolders(db, userId, ids, toColumns({ is_pinned: patch.is_pinned }));
      return { message: "Folders updated" };
    },

    async change(userId: string, id: string, patch: FolderPatch) {
      await one(userId, id);
      if (patch.parent_id !== undefined) await moveFolders(db, userId, [id], patch.parent_id);
      const set = toColumns(patch);
      if (Object.keys(set).length) await updateFolders(db, userId, [id], set);
      return one(userId, id);
    },

    async removeMany(userId: string, ids: string[]) {
      const n = await deleteFolders(db, userId, ids);
      return { message: `Deleted ${plural(n, "folder")}`, deleted: n };
    },

    async remove(userId: string, id: string) {
      if ((await deleteFolders(db, userId, [id])) === 0) throw notFound("Folder");
      return { message: "Folder deleted" };
    },

    /** Mutes or unmutes every feed in the folder and its subfolders. */
    async setActive(userId: string, id: string, active: boolean) {
      await one(userId, id);
      const tree = [...folderSubtree(await listFolderRows(db, userId), [id])];
      const n = await setActiveInFolders(db, userId, tree, active);
      return { message: `${active ? "Unmuted" : "Muted"} ${plural(n, "feed")}`, updated: n };
    },
  };
}
