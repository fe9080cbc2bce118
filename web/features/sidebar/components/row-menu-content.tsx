"use client";

import { DropdownMenu } from "radix-ui";
import { clsx } from "clsx";
import { MoreHorizontal } from "lucide-react";
import type { MenuAction, MenuEntry } from "../lib/menu";
import { triggerClass } from "./row-menu";

const itemClass =
  "flex cursor-default items-center rounded-md px-2 py-1.5 text-sm outline-none data-[disabled]:opacity-50 data-[highlighted]:bg-surface";

/** The loaded menu: its own trigger in place of the light one, and the entries. */
export function RowMenuContent({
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
      <DropdownMenu.Trigger aria-label={`Actions for ${name}`} className={triggerClass(open)}>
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
