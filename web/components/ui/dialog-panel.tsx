"use client";

// The dialog itself, loaded when a dialog first opens (see dialog.tsx): the
// overlay, a titled panel that keeps focus inside it and gives it back on
// close (Radix), Escape and a close button.

import { useRef } from "react";
import { Dialog as DialogPrimitive } from "radix-ui";
import { X } from "lucide-react";
import { clsx } from "clsx";
import { DialogCloseProvider, DialogFooter } from "./dialog-parts";
import type { DialogProps } from "./dialog";

// Whole class names, so that the style sheet generator finds them.
const WIDTHS: Record<NonNullable<DialogProps["size"]>, string> = {
  sm: "sm:w-[min(26rem,92vw)]",
  md: "sm:w-[min(32rem,92vw)]",
  lg: "sm:w-[min(40rem,94vw)]",
  xl: "sm:w-[min(52rem,96vw)]",
};

const CENTRED = "left-1/2 top-1/2 w-[min(32rem,92vw)] -translate-x-1/2 -translate-y-1/2 rounded-2xl";
const SHEET =
  "inset-x-0 bottom-0 w-full rounded-t-2xl sm:inset-x-auto sm:bottom-auto sm:left-1/2 sm:top-1/2 sm:-translate-x-1/2 sm:-translate-y-1/2 sm:rounded-2xl";

export function DialogPanel({
  open,
  onOpenChange,
  title,
  description,
  hideDescription = false,
  size = "md",
  sheet = false,
  closeButton = true,
  footer,
  children,
  className,
  contentProps,
}: DialogProps) {
  // Radix gives focus back to a dialog's trigger; these dialogs are opened from code (menus, keys,
  // rows), so the element that had focus when one opened gets it back when it closes.
  const opener = useRef<HTMLElement | null>(null);
  return (
    <DialogPrimitive.Root open={open} onOpenChange={onOpenChange}>
      <DialogCloseProvider onClose={() => onOpenChange(false)}>
        <DialogPrimitive.Portal>
          <DialogPrimitive.Overlay className="fixed inset-0 z-50 bg-black/40" />
          <DialogPrimitive.Content
            // Without a description Radix warns unless told there is none.
            {...(description === undefined ? { "aria-describedby": undefined } : {})}
            {...contentProps}
            onOpenAutoFocus={(event) => {
              opener.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
              contentProps?.onOpenAutoFocus?.(event);
            }}
            onCloseAutoFocus={(event) => {
              contentProps?.onCloseAutoFocus?.(event);
              if (event.defaultPrevented) return;
              event.preventDefault();
              opener.current?.focus();
            }}
            className={clsx(
              "fixed z-50 flex max-h-[90dvh] flex-col border border-line bg-raised text-ink shadow-xl focus:outline-none",
              sheet ? SHEET : CENTRED,
              WIDTHS[size],
              className,
            )}
          >
            <div className="flex items-start gap-3 px-6 pt-6">
              <div className={clsx("min-w-0 flex-1", closeButton && "pr-8")}>
                <DialogPrimitive.Title className="text-lg font-semibold">{title}</DialogPrimitive.Title>
                {description !== undefined && (
                  <DialogPrimitive.Description className={hideDescription ? "sr-only" : "mt-1 text-sm text-muted"}>
                    {description}
                  </DialogPrimitive.Description>
                )}
              </div>
            </div>
            <div className="min-h-0 flex-1 overflow-y-auto px-6 pb-6 pt-4">{children}</div>
            {footer && <DialogFooter className="border-t border-line px-6 py-4">{footer}</DialogFooter>}
            {/* Last in the document, so that opening the dialog focuses its first field or button,
              not this; drawn in the corner. */}
            {closeButton && (
              <DialogPrimitive.Close
                aria-label="Close"
                className="absolute right-4 top-5 rounded-md p-1.5 text-muted hover:bg-surface hover:text-ink focus-visible:outline-2 focus-visible:outline-accent"
              >
                <X className="size-4" aria-hidden />
              </DialogPrimitive.Close>
            )}
          </DialogPrimitive.Content>
        </DialogPrimitive.Portal>
      </DialogCloseProvider>
    </DialogPrimitive.Root>
  );
}
