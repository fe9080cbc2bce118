"use client";

import { useState } from "react";

/**
 * Content props that give focus back, when a dialog closes, to the control
 * that had it when the dialog appeared. Dialogs opened without a Radix
 * trigger (from a row's button, or after the identity check) would otherwise
 * leave the keyboard user at the top of the document.
 */
export function useOpenerFocus() {
  // Read while rendering, before the dialog moves focus into itself.
  const [opener] = useState(() =>
    typeof document === "undefined" ? null : (document.activeElement as HTMLElement | null),
  );
  return {
    onCloseAutoFocus(event: Event) {
      if (!opener || !opener.isConnected || opener === document.body) return;
      event.preventDefault();
      opener.focus();
    },
  };
}
