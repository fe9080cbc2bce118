"use client";

// The confirmation itself, loaded when one first opens (see confirm-dialog.tsx).

import { useState } from "react";
import { AlertDialog } from "radix-ui";
import { clsx } from "clsx";
import { Button } from "./button";
import type { ConfirmDialogProps } from "./confirm-dialog";

export function ConfirmDialogPanel({
  open,
  onOpenChange,
  title,
  description,
  confirm,
  cancel = "Cancel",
  danger = false,
  onConfirm,
}: ConfirmDialogProps) {
  const [busy, setBusy] = useState(false);

  const act = (event: React.MouseEvent) => {
    const result = onConfirm();
    if (!(result instanceof Promise)) return;
    event.preventDefault();
    setBusy(true);
    result
      .then(
        () => onOpenChange(false),
        () => undefined,
      )
      .finally(() => setBusy(false));
  };

  return (
    <AlertDialog.Root open={open} onOpenChange={(next) => !busy && onOpenChange(next)}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <AlertDialog.Content className="fixed left-1/2 top-1/2 z-50 w-[min(28rem,94vw)] -translate-x-1/2 -translate-y-1/2 rounded-2xl border border-line bg-raised p-6 text-ink shadow-xl">
          <AlertDialog.Title className="text-lg font-semibold">{title}</AlertDialog.Title>
          <AlertDialog.Description className="mt-2 text-sm text-muted">{description}</AlertDialog.Description>
          <div className="mt-6 flex justify-end gap-2">
            <AlertDialog.Cancel asChild>
              <Button variant="secondary" disabled={busy}>
                {cancel}
              </Button>
            </AlertDialog.Cancel>
            <AlertDialog.Action asChild>
              <Button
                onClick={act}
                disabled={busy}
                aria-busy={busy || undefined}
                className={clsx(danger && "bg-danger text-white")}
              >
                {confirm}
              </Button>
            </AlertDialog.Action>
          </div>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}
