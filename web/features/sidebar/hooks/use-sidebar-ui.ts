// The sidebar's page memory: which folders are open (all closed at start),
// the folder dialog with its default parent, and the rename, move or delete
// request a row has made.

import { create } from "zustand";
import type { Target } from "../api/actions";

export type TreeAction = { kind: "rename" | "move" | "delete"; target: Target };

interface SidebarUiState {
  expanded: ReadonlySet<string>;
  folderDialog: { open: boolean; parentId: string | null };
  treeAction: TreeAction | null;
  toggle(key: string): void;
  openFolderDialog(parentId: string | null): void;
  closeFolderDialog(): void;
  request(action: TreeAction | null): void;
}

export const useSidebarUi = create<SidebarUiState>((set) => ({
  expanded: new Set(),
  folderDialog: { open: false, parentId: null },
  treeAction: null,
  toggle: (key) =>
    set((state) => {
      const expanded = new Set(state.expanded);
      if (!expanded.delete(key)) expanded.add(key);
      return { expanded };
    }),
  openFolderDialog: (parentId) => set({ folderDialog: { open: true, parentId } }),
  closeFolderDialog: () => set((state) => ({ folderDialog: { ...state.folderDialog, open: false } })),
  request: (treeAction) => set({ treeAction }),
}));
