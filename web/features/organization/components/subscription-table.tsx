"use client";

// One of the three subscription tables (feeds, podcasts, newsletters): a page
// of the kind's subscriptions from the service, searchable, with row and bulk
// actions that show at once here and in the sidebar.

import { useState } from "react";
import { clsx } from "clsx";
import { AlertTriangle, Plus } from "lucide-react";
import { ActionMenu, type ActionMenuEntry } from "@/components/ui/action-menu";
import { AppLink } from "@/components/ui/app-link";
import { Button, buttonClass } from "@/components/ui/button";
import { ADD_SOURCE_HREF } from "@/components/frame/add-source-link";
import { ConfirmDialog } from "@/components/ui/confirm-dialog";
import { FeedIcon } from "@/components/ui/feed-icon";
import type { Folder, Subscription } from "@/lib/api/records";
import { formatCount } from "@/lib/format-count";
import { isFailing, nextCheckText } from "@/lib/feed-health";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import * as actions from "../api/subscriptions";
import { useTablePage } from "../api/lists";
import { useTableState } from "../hooks/use-table-state";
import {
  SUBSCRIPTION_TABLES,
  canFail,
  lowerNoun,
  pageRequest,
  subscriptionBulkActions,
  subscriptionEndpoints,
  type SubscriptionBulkAction,
  type SubscriptionKind,
  type SubscriptionTable,
} from "../lib/tables";
import { BulkActions, TableFrame, type Column } from "./data-table";
import { FolderPicker } from "./folder-picker";
import { NameDialog } from "@/components/ui/name-dialog";
import { NewNewsletterDialog, copyAddress } from "./new-newsletter-dialog";

type Open =
  | { kind: "rename" | "move" | "unsubscribe"; row: Subscription }
  | { kind: "bulk-move" | "bulk-unsubscribe"; ids: string[] }
  | { kind: "new-newsletter" }
  | null;

const BULK_LABELS: Record<SubscriptionBulkAction, string> = {
  move: "Move to folder",
  mute: "Mute",
  unmute: "Unmute",
  pin: "Pin",
  unpin: "Unpin",
  "alerts-on": "Enable alerts",
  "alerts-off": "Disable alerts",
  unsubscribe: "Unsubscribe",
};

function unsubscribeTexts(table: SubscriptionTable, count: number, title?: string) {
  const noun = lowerNoun(table);
  const heading = count === 1 ? `Unsubscribe from ${noun}?` : `Unsubscribe from ${noun}s?`;
  const what = count === 1 && title ? title : `${count} ${noun}s`;
  const warning = table.kind === "newsletters" ? " Emails sent to this address will no longer be delivered." : "";
  return { title: heading, description: `This will unsubscribe from ${what}.${warning}` };
}

/** A row's "Actions for …" menu; the entries that ask first open their dialog. */
function subscriptionMenu(
  table: SubscriptionTable,
  row: Subscription,
  onOpen: (kind: "rename" | "move" | "unsubscribe") => void,
): ActionMenuEntry[][] {
  return [
    [
      { id: "rename", label: "Rename", onSelect: () => onOpen("rename") },
      { id: "move", label: "Move to folder", onSelect: () => onOpen("move") },
      ...(row.newsletter_address
        ? [{ id: "copy", label: "Copy email address", onSelect: () => void copyAddress(row.newsletter_address!) }]
        : []),
      ...(row.moved_from
        ? [{ id: "dismiss-moved", label: "Dismiss move notice", onSelect: () => void actions.dismissMoved(table, row) }]
        : []),
    ],
    [
      {
        id: "mute",
        label: row.is_active === false ? "Unmute" : "Mute",
        onSelect: () => void actions.toggleMute(table, row),
      },
      { id: "pin", label: row.is_pinned ? "Unpin" : "Pin", onSelect: () => void actions.togglePin(table, row) },
      {
        id: "alerts",
        label: row.notify_on_new ? "Disable alerts" : "Enable alerts",
        onSelect: () => void actions.toggleAlerts(row),
      },
    ],
    [{ id: "unsubscribe", label: "Unsubscribe", danger: true, onSelect: () => onOpen("unsubscribe") }],
  ];
}

/** The table's columns: name (with the unread count), folder, status and the row's menu. */
function subscriptionColumns(
  table: SubscriptionTable,
  folders: Record<string, Folder>,
  rowEntries: (row: Subscription) => ActionMenuEntry[][],
): Column<Subscription>[] {
  return [
    {
      id: "name",
      header: "Name",
      cell: (row) => (
        <div className="flex min-w-0 items-center gap-2.5">
          <FeedIcon feed={row} size={20} />
          <div className="min-w-0">
            <AppLink
              href={`/${table.kind === "podcasts" ? "podcasts" : "feeds"}/${encodeURIComponent(row.id)}`}
              className="block truncate font-medium text-ink hover:underline focus-visible:outline-2 focus-visible:outline-accent"
            >
              {row.title}
            </AppLink>
            {row.newsletter_address && (
              <span className="block truncate text-xs text-muted">{row.newsletter_address}</span>
            )}
          </div>
          {row.unread_count > 0 && (
            <span
              className="ml-auto shrink-0 rounded-full bg-surface px-2 py-0.5 text-xs tabular-nums text-muted"
              title={table.unreadLabel}
            >
              <span className="sr-only">{`${table.unreadLabel}: `}</span>
              {formatCount(row.unread_count)}
            </span>
          )}
        </div>
      ),
    },
    {
      id: "folder",
      header: "Folder",
      wide: true,
      cell: (row) => {
        const folder = row.folder_id ? folders[row.folder_id] : undefined;
        return <span className={clsx(!folder && "text-muted")}>{folder?.name ?? "Uncategorized"}</span>;
      },
    },
    {
      id: "status",
      header: "Status",
      cell: (row) => (
        <div className="flex min-w-0 flex-col items-start gap-1">
          <span
            className={clsx(
              "rounded-full px-2 py-0.5 text-xs font-medium",
              row.is_active === false ? "bg-surface text-muted" : "bg-accent/12 text-accent",
            )}
          >
            {row.is_active === false ? "Muted" : "Active"}
          </span>
          {isFailing(row) && <FailingNote row={row} />}
          {row.moved_from && (
            <span className="text-xs text-muted" title={`Was ${row.moved_from}`}>
              Moved to a new address
            </span>
          )}
        </div>
      ),
    },
    {
      id: "actions",
      header: "Actions",
      className: "w-12 text-right",
      cell: (row) => <ActionMenu label={`Actions for ${row.title}`} groups={rowEntries(row)} />,
    },
  ];
}

export function SubscriptionTableView({ kind }: { kind: SubscriptionKind }) {
  const table = SUBSCRIPTION_TABLES[kind];
  const state = useTableState(table.pageSize);
  const folders = useSubscriptionStore((s) => s.folders);
  const [open, setOpen] = useState<Open>(null);
  const [failingOnly, setFailingOnly] = useState(false);
  const close = () => setOpen(null);

  const request = pageRequest(
    subscriptionEndpoints(table, { failing: failingOnly }),
    state.page,
    table.pageSize,
    state.settledSearch,
  );
  const { data, isLoading, error } = useTablePage<Subscription>(request);
  const rows = data?.data ?? [];
  if (data) state.followTotal(data.pagination?.total);

  const selectedRows = rows.filter((row) => state.selected.has(row.id));
  const selectedIds = selectedRows.map((row) => row.id);
  const folderList = Object.values(folders);

  const runBulk = (action: SubscriptionBulkAction) => {
    if (action === "move") setOpen({ kind: "bulk-move", ids: selectedIds });
    else if (action === "unsubscribe") setOpen({ kind: "bulk-unsubscribe", ids: selectedIds });
    else {
      state.clearSelection();
      void actions.bulkSet(table, selectedIds, action);
    }
  };

  const columns = subscriptionColumns(table, folders, (row) =>
    subscriptionMenu(table, row, (kind) => setOpen({ kind, row })),
  );

  // Feeds and podcasts are found and subscribed to in Discover; a newsletter's address is made here.
  const addSource =
    kind === "newsletters" ? (
      <Button onClick={() => setOpen({ kind: "new-newsletter" })}>
        <Plus className="size-4" aria-hidden />
        New newsletter
      </Button>
    ) : (
      <AppLink href={ADD_SOURCE_HREF} className={buttonClass("primary")}>
        <Plus className="size-4" aria-hidden />
        {kind === "podcasts" ? "Add podcast" : "Add feed"}
      </AppLink>
    );

  const bulk = subscriptionBulkActions(selectedRows);

  return (
    <TableFrame
      label={`${table.noun}s`}
      page={{ data, error, isLoading }}
      state={state}
      pageSize={table.pageSize}
      searchPlaceholder={table.searchPlaceholder}
      toolbar={
        <>
          <BulkActions
            selected={bulk.length > 0 ? selectedRows.length : 0}
            entries={bulk
              .filter((a) => a !== "unsubscribe")
              .map((a) => ({ id: a, label: BULK_LABELS[a], onSelect: () => runBulk(a) }))}
            danger={{ id: "unsubscribe", label: "Unsubscribe", onSelect: () => runBulk("unsubscribe") }}
          />
          {canFail(table) && (
            <Button
              variant={failingOnly ? "primary" : "secondary"}
              aria-pressed={failingOnly}
              onClick={() => {
                setFailingOnly((on) => !on);
                state.goTo(1);
              }}
            >
              <AlertTriangle className="size-4" aria-hidden />
              Failing
            </Button>
          )}
          {addSource}
        </>
      }
      empty={{ ...table.empty, action: addSource }}
      notFound={`No ${lowerNoun(table)}s found`}
      loadFailed={`Failed to load ${lowerNoun(table)}s`}
      table={{
        columns,
        rowLabel: (row) => `Select ${row.title}`,
        rowClassName: (row) => (row.is_active === false ? "text-muted" : undefined),
      }}
    >
      {open?.kind === "rename" && (
        <NameDialog
          open
          onOpenChange={(next) => !next && close()}
          title={`Rename ${lowerNoun(table)}`}
          description={`A new name for ${open.row.title}.`}
          label="Name"
          submit="Rename"
          initial={open.row.title}
          maxLength={200}
          onSubmit={(name) => {
            if (name !== open.row.title) void actions.renameSubscription(table, open.row, name);
          }}
        />
      )}
      <FolderPicker
        open={open?.kind === "move" || open?.kind === "bulk-move"}
        onOpenChange={(next) => !next && close()}
        subject={open?.kind === "move" ? open.row.title : `${selectedIds.length} ${lowerNoun(table)}s`}
        folders={folderList}
        current={open?.kind === "move" ? (open.row.folder_id ?? null) : undefined}
        noneLabel="Uncategorized"
        onChoose={(folderId) => {
          if (open?.kind === "move") {
            if (folderId !== (open.row.folder_id ?? null)) void actions.moveSubscription(table, open.row, folderId);
          } else if (open?.kind === "bulk-move") {
            state.clearSelection();
            void actions.bulkMove(table, open.ids, folderId);
          }
        }}
      />
      {(open?.kind === "unsubscribe" || open?.kind === "bulk-unsubscribe") && (
        <ConfirmDialog
          open
          onOpenChange={(next) => !next && close()}
          {...("row" in open ? unsubscribeTexts(table, 1, open.row.title) : unsubscribeTexts(table, open.ids.length))}
          confirm="Unsubscribe"
          danger
          onConfirm={() => {
            if ("row" in open) void actions.unsubscribe(table, open.row);
            else {
              state.clearSelection();
              void actions.bulkUnsubscribe(open.ids);
            }
          }}
        />
      )}
      <NewNewsletterDialog open={open?.kind === "new-newsletter"} onOpenChange={(next) => !next && close()} />
    </TableFrame>
  );
}

/** Why a feed fails, in the service's words, and when it is tried again. */
function FailingNote({ row }: { row: Subscription }) {
  return (
    <span className="flex min-w-0 flex-col text-xs">
      <span className="font-medium text-danger">{row.last_error ?? "The last refresh failed"}</span>
      <span className="text-muted">{nextCheckText(row.next_check_at, Date.now())}</span>
    </span>
  );
}
