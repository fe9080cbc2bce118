"use client";

// The folders table: a page of folders from the service, searchable, with
// create, rename, move, pin and delete for one folder or a selection.

import { useState } from "react";
import { Plus } from "lucide-react";
import { ActionMenu, type ActionMenuEntry } from "@/components/ui/action-menu";
import { Button } from "@/components/ui/button";
import { ConfirmDialog } from "@/components/ui/confirm-dialog";
import type { Folder } from "@/lib/api/records";
import { formatCount } from "@/lib/format-count";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import { MAX_FOLDER_DEPTH, compareFolders, moveTargets } from "@/features/sidebar";
import * as actions from "../api/folders";
import { useTablePage } from "../api/lists";
import { useTableState } from "../hooks/use-table-state";
import { FOLDER_PAGE_SIZE, folderBulkActions, pageRequest, type FolderBulkAction } from "../lib/tables";
import { BulkActions, TableFrame, type Column } from "./data-table";
import { FolderPicker } from "./folder-picker";
import { NameDialog } from "@/components/ui/name-dialog";

const ENDPOINTS = { list: { path: "/folders" }, search: { path: "/search/folders" } };

type Open =
  | { kind: "create" }
  | { kind: "rename" | "move" | "delete"; row: Folder }
  | { kind: "bulk-move" | "bulk-delete"; ids: string[] }
  | null;

const BULK_LABELS: Record<FolderBulkAction, string> = {
  move: "Move to folder",
  pin: "Pin",
  unpin: "Unpin",
  delete: "Delete",
};

const selectClass =
  "block w-full rounded-lg border border-line bg-raised px-3 py-2 text-sm text-ink focus:border-accent focus:outline-none";

/** Folders every one of `ids` may move under. */
function commonTargets(folders: Record<string, Folder>, ids: string[]): Folder[] {
  const lists = ids.map((id) => new Set(moveTargets(folders, id, MAX_FOLDER_DEPTH).map((f) => f.id)));
  return Object.values(folders).filter((f) => lists.every((set) => set.has(f.id)));
}

/** A row's "Actions for …" menu; the entries that ask first open their dialog. */
function folderMenu(row: Folder, onOpen: (kind: "rename" | "move" | "delete") => void): ActionMenuEntry[][] {
  return [
    [
      { id: "rename", label: "Rename", onSelect: () => onOpen("rename") },
      { id: "move", label: "Move to folder", onSelect: () => onOpen("move") },
      { id: "pin", label: row.is_pinned ? "Unpin" : "Pin", onSelect: () => void actions.toggleFolderPin(row) },
    ],
    [{ id: "delete", label: "Delete", danger: true, onSelect: () => onOpen("delete") }],
  ];
}

/** The table's columns: name (with its parent), unread count and the row's menu. */
function folderColumns(
  folders: Record<string, Folder>,
  rowEntries: (row: Folder) => ActionMenuEntry[][],
): Column<Folder>[] {
  return [
    {
      id: "name",
      header: "Name",
      cell: (row) => {
        const parentName = row.parent_id ? folders[row.parent_id]?.name : undefined;
        return (
          <div className="min-w-0">
            <span className="font-medium text-ink">{row.name}</span>
            {row.is_pinned && <span className="ml-2 text-xs text-muted">Pinned</span>}
            {parentName && <span className="block truncate text-xs text-muted">{`In ${parentName}`}</span>}
          </div>
        );
      },
    },
    {
      id: "unread",
      header: "Unread",
      className: "tabular-nums",
      cell: (row) => formatCount(row.unread_count),
    },
    {
      id: "actions",
      header: "Actions",
      className: "w-12 text-right",
      cell: (row) => <ActionMenu label={`Actions for ${row.name}`} groups={rowEntries(row)} />,
    },
  ];
}

export function FolderTableView() {
  const state = useTableState(FOLDER_PAGE_SIZE);
  const folders = useSubscriptionStore((s) => s.folders);
  const [open, setOpen] = useState<Open>(null);
  const [parent, setParent] = useState("");
  const close = () => setOpen(null);

  const { data, isLoading, error } = useTablePage<Folder>(
    pageRequest(ENDPOINTS, state.page, FOLDER_PAGE_SIZE, state.settledSearch),
  );
  const rows = data?.data ?? [];
  if (data) state.followTotal(data.pagination?.total);
  const selectedRows = rows.filter((row) => state.selected.has(row.id));
  const selectedIds = selectedRows.map((row) => row.id);

  const runBulk = (action: FolderBulkAction) => {
    if (action === "move") setOpen({ kind: "bulk-move", ids: selectedIds });
    else if (action === "delete") setOpen({ kind: "bulk-delete", ids: selectedIds });
    else {
      state.clearSelection();
      void actions.bulkPinFolders(selectedIds, action === "pin");
    }
  };

  const columns = folderColumns(folders, (row) => folderMenu(row, (kind) => setOpen({ kind, row })));

  const parents = Object.values(folders)
    .filter((f) => (f.depth ?? 0) < MAX_FOLDER_DEPTH)
    .sort((a, b) => (a.depth ?? 0) - (b.depth ?? 0) || compareFolders(a, b));
  const createButton = (
    <Button
      onClick={() => {
        setParent("");
        setOpen({ kind: "create" });
      }}
    >
      <Plus className="size-4" aria-hidden />
      Create folder
    </Button>
  );
  const bulk = folderBulkActions(selectedRows);
  const moving = open?.kind === "move" ? [open.row.id] : open?.kind === "bulk-move" ? open.ids : [];

  return (
    <TableFrame
      label="Folders"
      page={{ data, error, isLoading }}
      state={state}
      pageSize={FOLDER_PAGE_SIZE}
      searchPlaceholder="Search folders..."
      toolbar={
        <>
          <BulkActions
            selected={bulk.length > 0 ? selectedRows.length : 0}
            entries={bulk
              .filter((a) => a !== "delete")
              .map((a) => ({ id: a, label: BULK_LABELS[a], onSelect: () => runBulk(a) }))}
            danger={{ id: "delete", label: "Delete", onSelect: () => runBulk("delete") }}
          />
          {createButton}
        </>
      }
      empty={{
        title: "Create your first folder",
        description: "Group your feeds into folders to keep things tidy.",
        action: createButton,
      }}
      notFound="No folders found"
      loadFailed="Failed to load folders"
      table={{ columns, rowLabel: (row) => `Select ${row.name}` }}
    >
      <NameDialog
        open={open?.kind === "create"}
        onOpenChange={(next) => !next && close()}
        title="Create folder"
        description="Group your feeds into folders to keep things tidy."
        label="Name"
        submit="Create folder"
        maxLength={100}
        onSubmit={async (name) => (await actions.createFolder(name, parent || null)).ok}
      >
        <label className="block text-sm">
          <span className="mb-1 block font-medium text-ink">Parent folder</span>
          <select className={selectClass} value={parent} onChange={(event) => setParent(event.target.value)}>
            <option value="">None (top level)</option>
            {parents.map((f) => (
              <option key={f.id} value={f.id}>{`${"\u2003".repeat(f.depth ?? 0)}${f.name}`}</option>
            ))}
          </select>
        </label>
      </NameDialog>
      {open?.kind === "rename" && (
        <NameDialog
          open
          onOpenChange={(next) => !next && close()}
          title="Rename folder"
          description={`A new name for ${open.row.name}.`}
          label="Name"
          submit="Rename"
          initial={open.row.name}
          maxLength={100}
          onSubmit={(name) => {
            if (name !== open.row.name) void actions.renameFolder(open.row, name);
          }}
        />
      )}
      <FolderPicker
        open={moving.length > 0}
        onOpenChange={(next) => !next && close()}
        subject={open?.kind === "move" ? open.row.name : `${moving.length} folders`}
        folders={moving.length ? commonTargets(folders, moving) : []}
        current={open?.kind === "move" ? (open.row.parent_id ?? null) : undefined}
        noneLabel="None (top level)"
        allowCreate={false}
        onChoose={(parentId) => {
          if (open?.kind === "move") {
            if (parentId !== (open.row.parent_id ?? null)) void actions.moveFolder(open.row, parentId);
          } else if (open?.kind === "bulk-move") {
            state.clearSelection();
            void actions.bulkMoveFolders(open.ids, parentId);
          }
        }}
      />
      {(open?.kind === "delete" || open?.kind === "bulk-delete") && (
        <ConfirmDialog
          open
          onOpenChange={(next) => !next && close()}
          title={open.kind === "delete" ? "Delete folder?" : "Delete folders?"}
          description={
            open.kind === "delete"
              ? "Feeds in this folder will become uncategorized."
              : "Are you sure you want to delete the selected folders? Feeds in these folders will become uncategorized."
          }
          confirm="Delete"
          danger
          onConfirm={() => {
            if ("row" in open) void actions.deleteFolder(open.row);
            else {
              state.clearSelection();
              void actions.bulkDeleteFolders(open.ids);
            }
          }}
        />
      )}
    </TableFrame>
  );
}
