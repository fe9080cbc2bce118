"use client";

// The reader's keys act on release. Escape closes the pane in the split
// layout, but only when it did not close a dialog first: the dialog closes on
// the key's press, so whether one was open is noted then.

import { useEffect, useRef } from "react";
import { isTypingTarget, readerAction, type ReaderAction } from "../lib/keys";

/**
 * A dialog or a menu is open: its keys are its own (a menu's letters jump to
 * its entries), and Escape closes it rather than the pane.
 */
function dialogOpen(): boolean {
  return document.querySelector('[role="dialog"], [role="alertdialog"], [role="menu"]') !== null;
}

export function useReaderKeys(options: {
  enabled: boolean;
  busy: boolean;
  global: boolean;
  translationOffered: boolean;
  onAction(action: ReaderAction): void;
  onEscape?: () => void;
}) {
  const latest = useRef(options);
  latest.current = options;

  useEffect(() => {
    let escapeStartedInDialog = false;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") escapeStartedInDialog = dialogOpen() || event.defaultPrevented;
    };
    const onKeyUp = (event: KeyboardEvent) => {
      const current = latest.current;
      if (!current.enabled) return;
      if (event.key === "Escape") {
        if (!escapeStartedInDialog && !dialogOpen() && !isTypingTarget(event.target)) current.onEscape?.();
        escapeStartedInDialog = false;
        return;
      }
      const action = readerAction({
        key: event.key,
        ctrlKey: event.ctrlKey,
        metaKey: event.metaKey,
        altKey: event.altKey,
        typing: isTypingTarget(event.target),
        dialogOpen: dialogOpen(),
        busy: current.busy,
        global: current.global,
        translationOffered: current.translationOffered,
      });
      if (action) current.onAction(action);
    };
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("keyup", onKeyUp);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("keyup", onKeyUp);
    };
  }, []);
}
