"use client";

// Escape on a list leaves selection mode, else (split layout) closes the
// pane, unless a dialog or menu is open: the key is then its own.

import { useEffect } from "react";
import { useArticleStore } from "../store/article-store";

function hasOpenDialog(): boolean {
  return document.querySelector('[role="dialog"], [role="alertdialog"], [role="menu"]') !== null;
}

export function useListEscape() {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || hasOpenDialog()) return;
      const state = useArticleStore.getState();
      if (state.selectionMode) state.setSelectionMode(false);
      else if (state.selectedArticleId) state.selectArticle(null);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
