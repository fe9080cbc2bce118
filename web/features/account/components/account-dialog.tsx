"use client";

// The account screen's dialogs: always mounted open by their row (unmounting
// closes them), sheets on narrow windows, and focus given back to the control
// that had it when they appeared.

import type { ReactNode } from "react";
import { Dialog, type DialogProps } from "@/components/ui/dialog";
import { useOpenerFocus } from "../hooks/use-opener-focus";

export function AccountDialog({
  title,
  description,
  onClose,
  footer,
  keepOnOutsideClick = false,
  children,
}: {
  title: string;
  description?: ReactNode;
  onClose(): void;
  footer?: ReactNode;
  /** For dialogs holding something the user cannot get back once a stray click closes them. */
  keepOnOutsideClick?: boolean;
  children: ReactNode;
}) {
  const returnFocus = useOpenerFocus();
  const contentProps: DialogProps["contentProps"] = keepOnOutsideClick
    ? { ...returnFocus, onInteractOutside: (event: Event) => event.preventDefault() }
    : returnFocus;
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title={title}
      description={description}
      size="sm"
      sheet
      contentProps={contentProps}
      footer={footer}
    >
      {children}
    </Dialog>
  );
}
