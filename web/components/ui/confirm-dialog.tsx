"use client";

// A question the user answers before a change that is hard to take back. An
// action that returns a promise keeps the dialog open, its buttons disabled,
// until the promise settles: it closes on success and stays on failure, so
// the caller's error message appears beside the question that caused it. The
// dialog primitive loads when a confirmation first opens.

import { lazyWhenOpen } from "./lazy-when-open";

export interface ConfirmDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  title: string;
  description: string;
  /** The action's label, e.g. "Delete". */
  confirm: string;
  cancel?: string;
  /** Draws the action in the danger colour, for deletions. */
  danger?: boolean;
  onConfirm(): void | Promise<unknown>;
}

export const ConfirmDialog = lazyWhenOpen(() => import("./confirm-dialog-panel").then((m) => m.ConfirmDialogPanel));
