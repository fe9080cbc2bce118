"use client";

// The parts every organization table shares: the search field, the table
// with a selection checkbox per row and one for the page, placeholders while
// the first page loads, the empty state, and the pager.

import type { ReactNode } from "react";
import { clsx } from "clsx";
import { Search } from "lucide-react";
import { ActionMenu, type ActionMenuEntry } from "@/components/ui/action-menu";
import { Pager } from "@/components/ui/pager";
import type { TableState } from "../hooks/use-table-state";
import type { TablePage } from "../api/lists";

export interface Column<T> {
  id: string;
  header: string;
  cell(row: T): ReactNode;
  /** Columns that give way first on narrow windows. */
  wide?: boolean;
  className?: string;
}

const PLACEHOLDER_ROWS = 6;

function TableSearch({
  value,
  onChange,
  placeholder,
}: {
  value: string;
  onChange(value: string): void;
  placeholder: string;
}) {
  return (
    <label className="relative block w-full sm:max-w-xs">
      <span className="sr-only">{placeholder}</span>
      <Search
        className="pointer-events-none absolute left-2.5 top-1/2 size-4 -translate-y-1/2 text-muted"
        aria-hidden
      />
      <input
        type="search"
        value={value}
        onChange={(event) => onChange(event.target.value)}
        placeholder={placeholder}
        className="block w-full rounded-lg border border-line bg-raised py-2 pl-8 pr-3 text-sm text-ink placeholder:text-muted focus:border-accent focus:outline-none"
      />
    </label>
  );
}

function EmptyState({ title, description, action }: { title: string; description: string; action?: ReactNode }) {
  return (
    <div className="flex flex-col items-center gap-2 rounded-xl border border-dashed border-line px-6 py-12 text-center">
      <h2 className="text-base font-semibold text-ink">{title}</h2>
      <p className="max-w-sm text-sm text-muted">{description}</p>
      {action && <div className="mt-2">{action}</div>}
    </div>
  );
}

function DataTable<T extends { id: string }>({
  caption,
  rows,
  columns,
  rowLabel,
  state,
  loading,
  rowClassName,
}: {
  caption: string;
  rows: T[];
  columns: Column<T>[];
  /** Names a row for its checkbox ("Select Tech News"). */
  rowLabel(row: T): string;
  state: Pick<TableState, "selected" | "toggle" | "toggleAll">;
  loading: boolean;
  rowClassName?(row: T): string | undefined;
}) {
  const ids = rows.map((row) => row.id);
  const chosen = ids.filter((id) => state.selected.has(id)).length;
  const cellClass = (column: Column<T>) => clsx("px-3 py-2.5", column.wide && "hidden md:table-cell", column.className);
  return (
    <div className="overflow-x-auto rounded-xl border border-line">
      <table className="w-full border-collapse text-left text-sm">
        <caption className="sr-only">{caption}</caption>
        <thead className="bg-surface text-xs font-medium uppercase tracking-wide text-muted">
          <tr>
            <th scope="col" className="w-10 px-3 py-2">
              <input
                type="checkbox"
                aria-label="Select all rows on this page"
                className="size-4 accent-accent"
                checked={rows.length > 0 && chosen === rows.length}
                ref={(box) => {
                  if (box) box.indeterminate = chosen > 0 && chosen < rows.length;
                }}
                disabled={rows.length === 0}
                onChange={() => state.toggleAll(ids)}
              />
            </th>
            {columns.map((column) => (
              <th key={column.id} scope="col" className={clsx(cellClass(column), "py-2")}>
                {column.header}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {loading && rows.length === 0
            ? Array.from({ length: PLACEHOLDER_ROWS }, (_, index) => (
                <tr key={index} className="border-t border-line" aria-hidden>
                  <td className="px-3 py-2.5" colSpan={columns.length + 1}>
                    <div className="h-5 animate-pulse rounded bg-surface" />
                  </td>
                </tr>
              ))
            : rows.map((row) => (
                <tr
                  key={row.id}
                  className={clsx(
                    "border-t border-line",
                    state.selected.has(row.id) && "bg-accent/8",
                    rowClassName?.(row),
                  )}
                >
                  <td className="w-10 px-3 py-2.5">
                    <input
                      type="checkbox"
                      aria-label={rowLabel(row)}
                      className="size-4 accent-accent"
                      checked={state.selected.has(row.id)}
                      onChange={() => state.toggle(row.id)}
                    />
                  </td>
                  {columns.map((column) => (
                    <td key={column.id} className={cellClass(column)}>
                      {column.cell(row)}
                    </td>
                  ))}
                </tr>
              ))}
        </tbody>
      </table>
    </div>
  );
}

export const BULK_TRIGGER_CLASS =
  "inline-flex items-center gap-1.5 rounded-lg border border-line bg-raised px-3 py-2 text-sm font-medium text-ink hover:bg-surface focus-visible:outline-2 focus-visible:outline-accent";

/** The "Bulk actions" menu and the count of selected rows; nothing while no entry is offered. */
export function BulkActions({
  selected,
  entries,
  danger,
}: {
  selected: number;
  entries: ActionMenuEntry[];
  /** The destructive entry, set apart at the end. */
  danger: ActionMenuEntry;
}) {
  if (selected === 0) return null;
  return (
    <>
      <span className="text-sm text-muted" aria-live="polite">{`${selected} selected`}</span>
      <ActionMenu
        label="Bulk actions"
        text
        triggerClassName={BULK_TRIGGER_CLASS}
        groups={[entries, [{ ...danger, danger: true }]]}
      />
    </>
  );
}

/**
 * A table screen's body: its toolbar, then the load error, the empty state
 * (no rows at all, no search) or the table with its pager.
 */
export function TableFrame<T extends { id: string }>({
  label,
  page,
  state,
  pageSize,
  searchPlaceholder,
  toolbar,
  empty,
  notFound,
  loadFailed,
  table,
  children,
}: {
  label: string;
  page: { data?: TablePage<T>; error?: unknown; isLoading: boolean };
  state: TableState;
  pageSize: number;
  searchPlaceholder: string;
  toolbar: ReactNode;
  empty: { title: string; description: string; action?: ReactNode };
  notFound: string;
  loadFailed: string;
  table: Omit<Parameters<typeof DataTable<T>>[0], "rows" | "state" | "loading" | "caption">;
  /** The screen's dialogs. */
  children?: ReactNode;
}) {
  const { data, error, isLoading } = page;
  const rows = data?.data ?? [];
  const total = data?.pagination?.total ?? rows.length;
  let body: ReactNode;
  if (error && !data) {
    body = (
      <p role="alert" className="rounded-xl border border-line px-4 py-6 text-center text-sm text-danger">
        {error instanceof Error && error.message ? error.message : loadFailed}
      </p>
    );
  } else if (!isLoading && data && total === 0 && !state.settledSearch) {
    body = <EmptyState {...empty} />;
  } else {
    body = (
      <>
        <DataTable caption={label} rows={rows} state={state} loading={isLoading} {...table} />
        {data && state.settledSearch && rows.length === 0 && <p className="mt-3 text-sm text-muted">{notFound}</p>}
        <Pager page={state.page} pageSize={pageSize} shown={rows.length} total={total} onPage={state.goTo} />
      </>
    );
  }
  return (
    <div>
      <div className="mb-3 flex flex-wrap items-center gap-2">
        <TableSearch value={state.search} onChange={state.setSearch} placeholder={searchPlaceholder} />
        <div className="ml-auto flex items-center gap-2">{toolbar}</div>
      </div>
      {body}
      {children}
    </div>
  );
}
