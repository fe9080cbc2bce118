"use client";

// The "Article actions" menu: outside selection mode select, mark all and
// filter; in selection mode the bulk actions and "Cancel".

import { DropdownMenu } from "radix-ui";
import { MoreHorizontal } from "lucide-react";
import type { BulkAction } from "../api/item-actions";

const BULK: [BulkAction, string][] = [
  ["mark_read", "Mark as read"],
  ["mark_unread", "Mark as unread"],
  ["save", "Save"],
  ["unsave", "Unsave"],
];

const itemClass =
  "flex cursor-default items-center gap-2 rounded-md px-2 py-1.5 text-sm text-ink outline-none data-[highlighted]:bg-surface";

export function ArticleActions({
  selectionMode,
  chosenCount,
  offerMarkAllRead,
  offerMarkAllUnread,
  onSelect,
  onMarkAll,
  onFilter,
  onBulk,
  onCancel,
}: {
  selectionMode: boolean;
  chosenCount: number;
  offerMarkAllRead: boolean;
  offerMarkAllUnread: boolean;
  onSelect(): void;
  onMarkAll(isRead: boolean): void;
  onFilter(): void;
  onBulk(action: BulkAction): void;
  onCancel(): void;
}) {
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger
        aria-label="Article actions"
        title="Article actions"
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
          {selectionMode ? (
            <>
              {chosenCount > 0 && (
                <>
                  {BULK.map(([action, label]) => (
                    <DropdownMenu.Item key={action} className={itemClass} onSelect={() => onBulk(action)}>
                      {label}
                    </DropdownMenu.Item>
                  ))}
                  <DropdownMenu.Separator className="my-1 h-px bg-line" />
                </>
              )}
              <DropdownMenu.Item className={itemClass} onSelect={onCancel}>
                Cancel
              </DropdownMenu.Item>
            </>
          ) : (
            <>
              <DropdownMenu.Item className={itemClass} onSelect={onSelect}>
                Select
              </DropdownMenu.Item>
              {offerMarkAllRead && (
                <DropdownMenu.Item className={itemClass} onSelect={() => onMarkAll(true)}>
                  Mark all as read
                </DropdownMenu.Item>
              )}
              {offerMarkAllUnread && (
                <DropdownMenu.Item className={itemClass} onSelect={() => onMarkAll(false)}>
                  Mark all as unread
                </DropdownMenu.Item>
              )}
              <DropdownMenu.Item className={itemClass} onSelect={onFilter}>
                Filter articles
              </DropdownMenu.Item>
            </>
          )}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
