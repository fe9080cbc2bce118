// Progress of running subscription-list imports, fed by the alert stream and
// read by the import screens.

import { create } from "zustand";

interface ImportProgressState {
  progress: Record<string, Record<string, unknown>>;
  setProgress(importId: string, progress: Record<string, unknown>): void;
  clear(importId: string): void;
  reset(): void;
}

export const useImportProgress = create<ImportProgressState>((set) => ({
  progress: {},
  setProgress: (importId, progress) => set((state) => ({ progress: { ...state.progress, [importId]: progress } })),
  clear: (importId) =>
    set((state) => {
      const next = { ...state.progress };
      delete next[importId];
      return { progress: next };
    }),
  reset: () => set({ progress: {} }),
}));
