"use client";

// Whether the "Keyboard Shortcuts" dialog is open, and the "?" key that
// opens it. Kept apart from the dialog so the frame loads the dialog only
// when it is first opened.

import { useEffect } from "react";
import { create } from "zustand";
import { opensShortcuts } from "./shortcuts";

interface ShortcutsDialogState {
  open: boolean;
  setOpen(open: boolean): void;
}

/** Whether the "Keyboard Shortcuts" dialog is open (page memory). */
export const useShortcutsDialog = create<ShortcutsDialogState>((set) => ({
  open: false,
  setOpen: (open) => set({ open }),
}));

/** "?" opens the dialog while the frame allows it (not on narrow windows). */
export function useShortcutsKey(enabled: boolean) {
  useEffect(() => {
    if (!enabled) return;
    const onKey = (event: KeyboardEvent) => {
      if (!opensShortcuts(event)) return;
      // Not over another dialog: its own keys come first.
      if (document.querySelector('[role="dialog"], [role="alertdialog"]')) return;
      event.preventDefault();
      useShortcutsDialog.getState().setOpen(true);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [enabled]);
}
