"use client";

// The one dialog shell: overlay, a titled panel that keeps focus inside it
// and gives it back on close, Escape and a close button. A `sheet` dialog
// rises from the bottom edge on narrow windows, where a centred panel would
// leave no room for its content. The dialog primitive behind it loads when a
// dialog first opens, not with every screen that can open one.

import type { ComponentProps, ReactNode } from "react";
import type { Dialog as DialogPrimitive } from "radix-ui";
import { Button } from "./button";
import { DialogClose, DialogFooter } from "./dialog-parts";
import { lazyWhenOpen } from "./lazy-when-open";

export { DialogClose, DialogFooter };

type Size = "sm" | "md" | "lg" | "xl";

export interface DialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  title: ReactNode;
  /** Read out with the title; `hideDescription` keeps it for assistive technology only. */
  description?: ReactNode;
  hideDescription?: boolean;
  size?: Size;
  sheet?: boolean;
  /** Off for dialogs whose footer already offers the way out. */
  closeButton?: boolean;
  footer?: ReactNode;
  children?: ReactNode;
  className?: string;
  /** Radix content handlers: focus on open, outside clicks, Escape. */
  contentProps?: Omit<ComponentProps<typeof DialogPrimitive.Content>, "className" | "children">;
}

export const Dialog = lazyWhenOpen(() => import("./dialog-panel").then((m) => m.DialogPanel));

/** "Cancel" and the form's submit button; both wait while the form is being sent. */
export function FormFooter({
  submit,
  busy = false,
  disabled = false,
}: {
  submit: ReactNode;
  busy?: boolean;
  disabled?: boolean;
}) {
  return (
    <DialogFooter>
      <DialogClose asChild>
        <Button variant="secondary" disabled={busy}>
          Cancel
        </Button>
      </DialogClose>
      <Button type="submit" disabled={busy || disabled} aria-busy={busy || undefined}>
        {submit}
      </Button>
    </DialogFooter>
  );
}
