"use client";

// The "…" menu of an episode row and of a show's header, built from a list
// of actions.

import { Fragment } from "react";
import { DropdownMenu } from "radix-ui";
import { MoreHorizontal } from "lucide-react";
import { clsx } from "clsx";

export interface MenuAction {
  label: string;
  onSelect(): void;
  disabled?: boolean;
  danger?: boolean;
  /** Starts a new group: a line is drawn above it. */
  group?: boolean;
}

const itemClass =
  "cursor-pointer rounded-lg px-3 py-2 text-sm outline-none data-[highlighted]:bg-surface data-[disabled]:opacity-50";

export function ActionsMenu({
  label,
  title,
  actions,
  open,
  onOpenChange,
}: {
  label: string;
  title: string;
  actions: MenuAction[];
  open?: boolean;
  onOpenChange?(open: boolean): void;
}) {
  return (
    <DropdownMenu.Root open={open} onOpenChange={onOpenChange}>
      <DropdownMenu.Trigger
        aria-label={label}
        title={title}
        className="inline-flex rounded-lg p-2 text-muted hover:bg-surface hover:text-ink focus-visible:outline-2 focus-visible:outline-accent"
      >
        <MoreHorizontal className="size-5" aria-hidden />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="end"
          sideOffset={6}
          className="z-50 min-w-52 rounded-xl border border-line bg-raised p-1 shadow-lg"
        >
          {actions.map((action) => (
            <Fragment key={action.label}>
              {action.group && <DropdownMenu.Separator className="my-1 h-px bg-line" />}
              <DropdownMenu.Item
                className={clsx(itemClass, action.danger ? "text-danger" : "text-ink")}
                disabled={action.disabled}
                onSelect={action.onSelect}
              >
                {action.label}
              </DropdownMenu.Item>
            </Fragment>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
