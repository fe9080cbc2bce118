"use client";

import { Dialog } from "radix-ui";
import { clsx } from "clsx";
import { FullSidebar } from "./app-frame";

/** The full navigation over the page: from the left on medium windows, as a sheet on narrow ones. */
export function SidebarSheet({
  open,
  onOpenChange,
  side,
  allowShortcuts,
}: {
  open: boolean;
  onOpenChange(open: boolean): void;
  side: "left" | "bottom";
  allowShortcuts: boolean;
}) {
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content
          className={clsx(
            "fixed z-50 outline-none",
            side === "left"
              ? "inset-y-0 left-0"
              : "inset-x-0 bottom-0 top-12 overflow-hidden rounded-t-2xl [&>nav]:w-full",
          )}
        >
          <Dialog.Title className="sr-only">Navigation</Dialog.Title>
          <Dialog.Description className="sr-only">Main navigation</Dialog.Description>
          <FullSidebar onNavigate={() => onOpenChange(false)} allowShortcuts={allowShortcuts} />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
