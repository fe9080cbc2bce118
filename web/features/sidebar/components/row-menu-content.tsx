"use client";

import { ActionMenu } from "@/components/ui/action-menu";
import type { MenuAction, MenuEntry } from "../lib/menu";
import { triggerClass } from "./row-menu";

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
    <ActionMenu
      label={`Actions for ${name}`}
      groups={[entries.map((entry) => ({ ...entry, id: entry.action, onSelect: () => onAction(entry.action) }))]}
      triggerClassName={triggerClass(open)}
      iconClassName="size-4"
      align="start"
      open={open}
      onOpenChange={onOpenChange}
    />
  );
}
