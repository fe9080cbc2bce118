"use client";

// The one "more actions" menu of the application: a labelled button with the
// three-dot icon and a list of entries, in groups separated by a line. Radix
// gives it the menu pattern (arrow keys, typeahead, Escape, focus return).

import { DropdownMenu } from "radix-ui";
import { clsx } from "clsx";
import { ChevronDown, MoreHorizontal } from "lucide-react";

export interface ActionMenuEntry {
  /** Unique within the menu. */
  id: string;
  label: string;
  onSelect(): void;
  disabled?: boolean;
  /** Drawn in the danger colour (unsubscribe, delete). */
  danger?: boolean;
}

const ENTRY_CLASS =
  "flex cursor-default select-none items-center gap-2 rounded-md px-2.5 py-1.5 text-sm outline-none data-[disabled]:opacity-50 data-[highlighted]:bg-surface";

export const MENU_TRIGGER_CLASS =
  "inline-flex rounded-lg p-2 text-muted hover:bg-surface hover:text-ink focus-visible:outline-2 focus-visible:outline-accent";

export function ActionMenu({
  label,
  groups,
  triggerClassName = MENU_TRIGGER_CLASS,
  iconClassName = "size-5",
  align = "end",
  open,
  onOpenChange,
  text,
}: {
  /** The trigger's accessible name and tooltip. */
  label: string;
  /** Entry groups; empty groups are left out, and a line separates the others. */
  groups: ActionMenuEntry[][];
  triggerClassName?: string;
  iconClassName?: string;
  align?: "start" | "end";
  /** Controlled opening, for menus that a secondary click on their row opens too. */
  open?: boolean;
  onOpenChange?(open: boolean): void;
  /** Shows the label as the trigger's text (with a chevron) instead of the three-dot icon. */
  text?: boolean;
}) {
  const shown = groups.filter((group) => group.length > 0);
  return (
    // Not modal: a modal menu marks the rest of the page aria-hidden while its controls stay
    // focusable, and keeps live regions (toasts, selection counts) announced by hiding their
    // neighbours one by one, the menu's own trigger among them.
    <DropdownMenu.Root modal={false} open={open} onOpenChange={onOpenChange}>
      {text ? (
        <DropdownMenu.Trigger className={triggerClassName}>
          {label}
          <ChevronDown className="size-4" aria-hidden />
        </DropdownMenu.Trigger>
      ) : (
        <DropdownMenu.Trigger aria-label={label} title={label} className={triggerClassName}>
          <MoreHorizontal className={iconClassName} aria-hidden />
        </DropdownMenu.Trigger>
      )}
      <DropdownMenu.Portal>
        <DropdownMenu.Content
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
