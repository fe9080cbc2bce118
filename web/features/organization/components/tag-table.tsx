"use client";

// The tags table: a page of tags with their article counts, searchable, with
// create, rename and delete for one tag or a selection.

import { useState } from "react";
import { Plus } from "lucide-react";
import { ActionMenu } from "@/components/ui/action-menu";
import { Button } from "@/components/ui/button";
import { ConfirmDialog } from "@/components/ui/confirm-dialog";
import { formatCount } from "@/lib/format-count";
import * as actions from "../api/tags";
import type { TagRow } from "../api/tags";
import { useTablePage } from "../api/lists";
import { useTableState } from "../hooks/use-table-state";
import { TAG_PAGE_SIZE, pageRequest } from "../lib/tables";
import { BulkActions, TableFrame, type Column } from "./data-table";
import { NameDialog } from "@/components/ui/name-dialog";

const ENDPOINTS = { list: { path: "/tags" }, search: { path: "/search/tags" } };

type Open =
  { kind: "create" } | { kind: "rename" | "delete"; row: TagRow } | { kind: "bulk-delete"; ids: string[] } | null;

export function TagTableView() {
  const state = useTableState(TAG_PAGE_SIZE);
  const [open, setOpen] = useState<Open>(null);
  const close = () => setOpen(null);
  const { data, isLoading, error } = useTablePage<TagRow>(
    pageRequest(ENDPOINTS, state.page, TAG_PAGE_SIZE, state.settledSearch),
  );
  if (data) state.followTotal(data.pagination?.total);
  const selectedIds = (data?.data ?? []).filter((row) => state.selected.has(row.id)).map((row) => row.id);

  const columns: Column<TagRow>[] = [
    { id: "name", header: "Tag", cell: (row) => <span className="font-medium text-ink">{row.name}</span> },
    {
      id: "articles",
      header: "Articles",
      className: "tabular-nums",
      cell: (row) => formatCount(row.article_count ?? 0),
    },
    {
      id: "actions",
      header: "Actions",
      className: "w-12 text-right",
      cell: (row) => (
        <ActionMenu
          label={`Actions for ${row.name}`}
          groups={[
            [{ id: "rename", label: "Rename tag", onSelect: () => setOpen({ kind: "rename", row }) }],
            [{ id: "delete", label: "Delete tag", danger: true, onSelect: () => setOpen({ kind: "delete", row }) }],
          ]}
        />
      ),
    },
  ];

  const createButton = (
    <Button onClick={() => setOpen({ kind: "create" })}>
      <Plus className="size-4" aria-hidden />
      Create tag
    </Button>
  );

  return (
    <TableFrame
      label="Tags"
      page={{ data, error, isLoading }}
      state={state}
      pageSize={TAG_PAGE_SIZE}
      searchPlaceholder="Search tags..."
      toolbar={
        <>
          <BulkActions
            selected={selectedIds.length}
            entries={[]}
            danger={{
              id: "delete",
              label: "Delete tags",
              onSelect: () => setOpen({ kind: "bulk-delete", ids: selectedIds }),
            }}
          />
          {createButton}
        </>
      }
      empty={{
        title: "Create your first tag",
        description: "Find and categorize articles across your feeds.",
        action: createButton,
      }}
      notFound="No tags found"
      loadFailed="Failed to load tags"
      table={{ columns, rowLabel: (row) => `Select ${row.name}` }}
    >
      <NameDialog
        open={open?.kind === "create"}
        onOpenChange={(next) => !next && close()}
        title="Create tag"
        description="Create a new tag to organize your content"
        label="Tag name"
        submit="Create tag"
        maxLength={64}
        onSubmit={async (name) => (await actions.createTag(name)).ok}
      />
      {open?.kind === "rename" && (
        <NameDialog
          open
          onOpenChange={(next) => !next && close()}
          title="Rename tag"
          description="Enter a new name for this tag"
          label="Tag name"
          submit="Rename tag"
          initial={open.row.name}
          maxLength={64}
          onSubmit={(name) => {
            if (name !== open.row.name) void actions.renameTag(open.row, name);
          }}
        />
      )}
      {(open?.kind === "delete" || open?.kind === "bulk-delete") && (
        <ConfirmDialog
          open
          onOpenChange={(next) => !next && close()}
          title={open.kind === "delete" ? "Delete tag" : "Delete tags"}
          description={
            open.kind === "delete"
              ? "This action cannot be undone."
              : "Are you sure you want to delete the selected tags? This action cannot be undone."
          }
          confirm="Delete"
          danger
          onConfirm={() => {
            if ("row" in open) void actions.deleteTag(open.row);
            else {
              state.clearSelection();
              void actions.bulkDeleteTags(open.ids);
            }
          }}
        />
      )}
    </TableFrame>
  );
}
