// What a folder row acts on: the folder, its subfolders at any depth and
// every subscription in them (the service applies folder-wide changes to the
// whole subtree).

import type { Folder, Subscription } from "@/lib/api/records";

export function folderSubtree(folders: Record<string, Folder>, id: string): Set<string> {
  const tree = new Set([id]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const folder of Object.values(folders)) {
      if (folder.parent_id && tree.has(folder.parent_id) && !tree.has(folder.id)) {
        tree.add(folder.id);
        grew = true;
      }
    }
  }
  return tree;
}

export function subscriptionsInFolder(
  folders: Record<string, Folder>,
  subscriptions: Record<string, Subscription>,
  id: string,
): Subscription[] {
  const tree = folderSubtree(folders, id);
  return Object.values(subscriptions).filter((s) => s.folder_id && tree.has(s.folder_id));
}

/** Folders a folder may move under: not itself or its subtree, and not so deep that it would pass level 3. */
export function moveTargets(folders: Record<string, Folder>, id: string, maxDepth: number): Folder[] {
  const subtree = folderSubtree(folders, id);
  const levelOf = (f: Folder): number => {
    let depth = 0;
    const seen = new Set<string>();
    for (let p = f.parent_id; p && folders[p] && !seen.has(p); p = folders[p].parent_id) {
      seen.add(p);
      depth += 1;
    }
    return depth;
  };
  let height = 0;
  for (const member of subtree) {
    let level = 0;
    for (let p = folders[member]?.parent_id; p && p !== id && folders[p]; p = folders[p].parent_id) level += 1;
    if (member !== id) height = Math.max(height, level + 1);
  }
  return Object.values(folders).filter((f) => !subtree.has(f.id) && levelOf(f) + 1 + height <= maxDepth);
}
