"use client";

import { DropdownMenu } from "radix-ui";
import { clsx } from "clsx";
import { MoreHorizontal } from "lucide-react";
import type { MenuAction, MenuEntry } from "../lib/menu";

const itemClass =
  "flex cursor-default items-center rounded-md px-2 py-1.5 text-sm outline-none data-[disabled]:opacity-50 data-[highlighted]:bg-surface";

/**
 * A row's actions: the button opens them from the keyboard, a secondary
 * click on the row opens them too (the row drives `open`).
 */
export function RowMenu({
  name,
  entries,
  open,
  onOpenChange,
  onAction,
}: {
  name: string;
  entries: MenuEntry[];
  open: boolean;
  onOpenChange(open: boolean): void;
  onAction(action: MenuAction): void;
}) {
  return (
    <DropdownMenu.Root open={open} onOpenChange={onOpenChange}>
      <DropdownMenu.Trigger
        aria-label={`Actions for ${name}`}
        className={clsx(
          "shrink-0 rounded p-0.5 text-muted hover:bg-raised hover:text-ink focus-visible:opacity-100 focus-visible:outline-2 focus-visible:outline-accent group-hover:opacity-100",
          open ? "opacity-100" : "opacity-0",
        )}
      >
        <MoreHorizontal className="size-4" aria-hidden />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="start"
          sideOffset={4}
          className="z-50 min-w-48 rounded-xl border border-line bg-raised p-1 text-ink shadow-lg"
        >
          {entries.map((entry) => (
            <DropdownMenu.Item
              key={entry.action}
              disabled={entry.disabled}
              className={clsx(itemClass, entry.danger && "text-danger")}
              onSelect={() => onAction(entry.action)}
            >
              {entry.label}
            </DropdownMenu.Item>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
