// The folders table's changes, shown at once in the sidebar store and the
// cached folder and subscription lists, taken back when the service refuses.

import { api } from "@/lib/api/client";
import type { Folder, Subscription } from "@/lib/api/records";
import { FOLDER_PATHS, SUBSCRIPTION_PATHS, dropRecords, patchRecords, refetchPaths } from "@/lib/api/record-cache";
import { reloadSidebar } from "@/lib/api/sidebar";
import { errorText, runOptimistic, type Undo } from "@/lib/optimistic";
import { snapshotSubscriptions, useSubscriptionStore } from "@/lib/stores/subscriptions";

const store = () => useSubscriptionStore.getState();
const path = (id: string) => `/folders/${encodeURIComponent(id)}`;
const LIST_PATHS = ["/folders", "/subscriptions"];

type FolderFields = Partial<Pick<Folder, "name" | "parent_id" | "is_pinned" | "depth">>;

function applyFields(ids: string[], fields: FolderFields): Undo[] {
  const undo = snapshotSubscriptions();
  for (const id of ids) store().updateFolder(id, fields);
  return [undo, patchRecords<Folder>(FOLDER_PATHS, ids, (f) => ({ ...f, ...fields }))];
}

/** The fields a move writes: the new parent and the level below it. */
function moveFields(parentId: string | null): FolderFields {
  const parent = parentId ? store().folders[parentId] : undefined;
  return { parent_id: parentId, depth: parent ? (parent.depth ?? 0) + 1 : 0 };
}

function patchOne(folder: Folder, fields: FolderFields, success: string, failure: string) {
  const sent = { ...fields };
  delete sent.depth;
  return runOptimistic<Folder>({
    apply: () => applyFields([folder.id], fields),
    send: () => api.patch<Folder>(path(folder.id), sent),
    success,
    failure: errorText(failure),
    onSuccess: (answer) => {
      if (answer?.id !== folder.id) return;
      store().updateFolder(answer.id, answer);
      patchRecords<Folder>(FOLDER_PATHS, [answer.id], () => answer);
    },
    onFailure: reloadSidebar,
  });
}

/** A new folder, top level or under a parent. Used by the pickers too. */
export function createFolder(name: string, parentId: string | null = null) {
  return runOptimistic<Folder>({
    send: () => api.post<Folder>("/folders", { name: name.trim(), ...(parentId ? { parent_id: parentId } : {}) }),
    success: "Folder created",
    failure: errorText("Failed to create folder"),
    onSuccess: (folder) => {
      if (folder?.id) store().addFolder(folder);
      refetchPaths(FOLDER_PATHS);
      reloadSidebar();
    },
  });
}

export const renameFolder = (folder: Folder, name: string) =>
  patchOne(folder, { name: name.trim() }, "Folder renamed", "Failed to rename folder");

export const moveFolder = (folder: Folder, parentId: string | null) =>
  patchOne(folder, moveFields(parentId), "Folder moved", "Failed to move folder");

export function toggleFolderPin(folder: Folder) {
  const pinning = !folder.is_pinned;
  return patchOne(
    folder,
    { is_pinned: pinning },
    pinning ? "Folder pinned" : "Folder unpinned",
    "Failed to update pin status",
  );
}

/**
 * Deleting folders keeps their contents: subfolders rise to the top level and
 * feeds become uncategorized, in the store and in every cached list.
 */
function applyDeletion(ids: string[]): Undo[] {
  const undo = snapshotSubscriptions();
  const gone = new Set(ids);
  const { subscriptions, folders } = store();
  const orphans = Object.values(subscriptions)
    .filter((s) => s.folder_id && gone.has(s.folder_id))
    .map((s) => s.id);
  const children = Object.values(folders)
    .filter((f) => f.parent_id && gone.has(f.parent_id) && !gone.has(f.id))
    .map((f) => f.id);
  for (const id of ids) store().removeFolderCascade(id);
  return [
    undo,
    dropRecords(FOLDER_PATHS, ids),
    patchRecords<Folder>(FOLDER_PATHS, children, (f) => ({ ...f, parent_id: null, depth: 0 })),
    patchRecords<Subscription>(SUBSCRIPTION_PATHS, orphans, (s) => ({ ...s, folder_id: null })),
  ];
}

export function deleteFolder(folder: Folder) {
  return runOptimistic({
    apply: () => applyDeletion([folder.id]),
    send: () => api.delete(path(folder.id)),
    success: "Folder deleted",
    failure: errorText("Failed to delete folder"),
    onSuccess: () => refetchPaths(LIST_PATHS),
    onFailure: reloadSidebar,
  });
}

export function bulkMoveFolders(ids: string[], parentId: string | null) {
  return runOptimistic({
    apply: () => applyFields(ids, moveFields(parentId)),
    send: () => api.patch("/folders", { folder_ids: ids, parent_id: parentId }),
    success: "Folders moved",
    failure: errorText("Failed to move folders"),
    onSuccess: () => refetchPaths(["/folders"]),
    onFailure: reloadSidebar,
  });
}

export function bulkPinFolders(ids: string[], pinned: boolean) {
  return runOptimistic({
    apply: () => applyFields(ids, { is_pinned: pinned }),
    send: () => api.patch("/folders", { folder_ids: ids, is_pinned: pinned }),
    success: "Folders updated",
    failure: errorText("Failed to update folders"),
    onFailure: reloadSidebar,
  });
}

export function bulkDeleteFolders(ids: string[]) {
  return runOptimistic<{ message?: string }>({
    apply: () => applyDeletion(ids),
    send: () => api.delete<{ message?: string }>("/folders", { folder_ids: ids }),
    success: (answer) => answer?.message || "Folders deleted",
    failure: errorText("Failed to delete folders"),
    onSuccess: () => refetchPaths(LIST_PATHS),
    onFailure: reloadSidebar,
  });
}
