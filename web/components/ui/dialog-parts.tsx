"use client";

// The pieces a dialog's content uses. They carry no dialog primitive, so that
// a screen that only may open a dialog does not load it.

import { cloneElement, createContext, useContext, type MouseEvent, type ReactElement, type ReactNode } from "react";
import { clsx } from "clsx";

const CloseContext = createContext<() => void>(() => undefined);

/** Lets the buttons inside a dialog close it. */
export function DialogCloseProvider({ onClose, children }: { onClose(): void; children: ReactNode }) {
  return <CloseContext.Provider value={onClose}>{children}</CloseContext.Provider>;
}

/**
 * Makes its one child (a button) close the dialog it sits in, for "Cancel" and "Done". The child's
 * own click handler runs first and may keep the dialog open by preventing the default.
 */
export function DialogClose({
  children,
}: {
  asChild: true;
  children: ReactElement<{ onClick?(event: MouseEvent<HTMLElement>): void }>;
}) {
  const close = useContext(CloseContext);
  return cloneElement(children, {
    onClick: (event: MouseEvent<HTMLElement>) => {
      children.props.onClick?.(event);
      if (!event.defaultPrevented) close();
    },
  });
}

/** The row of buttons that ends a dialog or a form inside one: secondary first, the action last. */
export function DialogFooter({ children, className }: { children: ReactNode; className?: string }) {
  return <div className={clsx("flex flex-wrap justify-end gap-2", className)}>{children}</div>;
}
