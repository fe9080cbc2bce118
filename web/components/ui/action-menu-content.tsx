"use client";

// The action menu itself, loaded when it first opens (see action-menu.tsx).

import { DropdownMenu } from "radix-ui";
import { clsx } from "clsx";
import { ActionMenuButton, type ActionMenuProps } from "./action-menu";
import { useFirstOpening, type FirstOpening } from "./menu-opening";

const ENTRY_CLASS =
  "flex cursor-default select-none items-center gap-2 rounded-md px-2.5 py-1.5 text-sm outline-none data-[disabled]:opacity-50 data-[highlighted]:bg-surface";

export function ActionMenuContent({
  label,
  groups,
  triggerClassName,
  iconClassName,
  align = "end",
  open,
  onOpenChange,
  text,
  opening,
}: ActionMenuProps & { opening: FirstOpening }) {
  const shown = groups.filter((group) => group.length > 0);
  const contentRef = useFirstOpening(opening);
  return (
    // Not modal: a modal menu marks the rest of the page aria-hidden while its controls stay
    // focusable, and keeps live regions (toasts, selection counts) announced by hiding their
    // neighbours one by one, the menu's own trigger among them.
    // It mounts open: the press that loaded it opened it (or its row did, through `open`).
    <DropdownMenu.Root modal={false} defaultOpen open={open} onOpenChange={onOpenChange}>
      <DropdownMenu.Trigger asChild>
        <ActionMenuButton label={label} text={text} triggerClassName={triggerClassName} iconClassName={iconClassName} />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          ref={contentRef}
          align={align}
          sideOffset={4}
          className="z-50 min-w-52 rounded-xl border border-line bg-raised p-1 text-ink shadow-lg"
        >
          {shown.map((group, index) => (
            <DropdownMenu.Group key={group[0].id}>
              {index > 0 && <DropdownMenu.Separator className="my-1 h-px bg-line" />}
              {group.map((entry) => (
                <DropdownMenu.Item
                  key={entry.id}
                  disabled={entry.disabled}
                  className={clsx(ENTRY_CLASS, entry.danger && "text-danger")}
                  onSelect={entry.onSelect}
                >
                  {entry.label}
                </DropdownMenu.Item>
              ))}
            </DropdownMenu.Group>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
