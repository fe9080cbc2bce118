"use client";

// The "Article actions" menu: outside selection mode select, mark all and
// filter; in selection mode the bulk actions and "Cancel".

import { ActionMenu, type ActionMenuEntry } from "@/components/ui/action-menu";
import type { BulkAction } from "../api/item-actions";

const BULK: [BulkAction, string][] = [
  ["mark_read", "Mark as read"],
  ["mark_unread", "Mark as unread"],
  ["save", "Save"],
  ["unsave", "Unsave"],
];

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
  const groups: ActionMenuEntry[][] = selectionMode
    ? [
        chosenCount > 0 ? BULK.map(([action, label]) => ({ id: action, label, onSelect: () => onBulk(action) })) : [],
        [{ id: "cancel", label: "Cancel", onSelect: onCancel }],
      ]
    : [
        [
          { id: "select", label: "Select", onSelect },
          ...(offerMarkAllRead ? [{ id: "read", label: "Mark all as read", onSelect: () => onMarkAll(true) }] : []),
          ...(offerMarkAllUnread
            ? [{ id: "unread", label: "Mark all as unread", onSelect: () => onMarkAll(false) }]
            : []),
          { id: "filter", label: "Filter articles", onSelect: onFilter },
        ],
      ];
  return <ActionMenu label="Article actions" groups={groups} />;
}
