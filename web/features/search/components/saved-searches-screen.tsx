"use client";

// The saved searches of "/automation/searches" (the route puts them in the
// automation frame): pages of 20, searchable by name; a name applies its
// search; each row can be renamed or deleted, and chosen rows deleted together.

import { useState } from "react";
import { useRouter } from "next/navigation";
import useSWR from "swr";
import { format } from "date-fns";
import { Search as SearchIcon, Trash2 } from "lucide-react";
import { ActionMenu } from "@/components/ui/action-menu";
import { Button } from "@/components/ui/button";
import { lazyWhenOpen } from "@/components/ui/lazy-when-open";
import { withQuery } from "@/lib/api/query";
import { NAME_MAX_LENGTH, type SavedSearch } from "../lib/query-data";
import { useAppliedText } from "../hooks/use-applied-text";
import { openSavedSearch } from "../api/open-saved-search";
import { Pager } from "@/components/ui/pager";
import { SearchState } from "./search-state";

// The dialogs load the first time one opens, and the changes they make (which reach the article
// filter's store) when one is made.
const NameDialog = lazyWhenOpen(() => import("@/components/ui/name-dialog").then((m) => m.NameDialog));
const ConfirmDialog = lazyWhenOpen(() => import("@/components/ui/confirm-dialog").then((m) => m.ConfirmDialog));
const changes = () => import("../api/saved-searches");

export const TABLE_PAGE_SIZE = 20;

interface SavedSearchPage {
  data: SavedSearch[];
  pagination?: { total?: number; has_more?: boolean };
}

function updatedText(value: string | undefined): string {
  const date = value ? new Date(value) : null;
  return date && !Number.isNaN(date.getTime()) ? format(date, "MMM d, yyyy") : "";
}

function useSavedSearchPage(text: string, page: number) {
  const q = text.trim();
  const query = { limit: TABLE_PAGE_SIZE, offset: (page - 1) * TABLE_PAGE_SIZE };
  const key = q ? withQuery("/search/saved-searches", { q, ...query }) : withQuery("/saved-searches", query);
  return useSWR<SavedSearchPage>(key, { keepPreviousData: true, shouldRetryOnError: false });
}

type Pending = { kind: "rename" | "delete"; search: SavedSearch } | { kind: "bulk" } | null;

/** A page of saved searches: choosing rows, applying a search by its name, and each row's menu. */
function SavedSearchTable({
  rows,
  chosen,
  onChooseAll,
  onToggle,
  onOpen,
  onPending,
}: {
  rows: SavedSearch[];
  chosen: ReadonlySet<string>;
  /** Chooses every row on the page, or none when all are chosen. */
  onChooseAll(): void;
  onToggle(id: string): void;
  onOpen(search: SavedSearch): void;
  onPending(pending: Pending): void;
}) {
  const allChosen = rows.length > 0 && rows.every((row) => chosen.has(row.id));
  return (
    <div className="overflow-x-auto rounded-xl border border-line">
      <table className="w-full text-left text-sm">
        <thead className="border-b border-line bg-surface text-xs uppercase tracking-wide text-muted">
          <tr>
            <th scope="col" className="w-10 px-3 py-2">
              <input
                type="checkbox"
                aria-label="Select all on this page"
                checked={allChosen}
                onChange={onChooseAll}
                className="size-4 accent-[var(--accent)]"
              />
            </th>
            <th scope="col" className="px-3 py-2 font-medium">
              Name
            </th>
            <th scope="col" className="px-3 py-2 font-medium">
              Updated
            </th>
            <th scope="col" className="w-12 px-3 py-2">
              <span className="sr-only">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {rows.map((search) => (
            <tr key={search.id} className="border-b border-line last:border-0 hover:bg-surface/60">
              <td className="px-3 py-2">
                <input
                  type="checkbox"
                  aria-label={`Select ${search.name}`}
                  checked={chosen.has(search.id)}
                  onChange={() => onToggle(search.id)}
                  className="size-4 accent-[var(--accent)]"
                />
              </td>
              <td className="max-w-0 px-3 py-2">
                <button
                  type="button"
                  onClick={() => onOpen(search)}
                  className="block max-w-full truncate rounded text-left font-medium text-ink hover:text-accent hover:underline focus-visible:outline-2 focus-visible:outline-accent"
                >
                  {search.name}
                </button>
              </td>
              <td className="whitespace-nowrap px-3 py-2 text-muted">{updatedText(search.updated_at)}</td>
              <td className="px-3 py-1 text-right">
                <ActionMenu
                  label={`Actions for ${search.name}`}
                  groups={[
                    [{ id: "rename", label: "Rename", onSelect: () => onPending({ kind: "rename", search }) }],
                    [
                      {
                        id: "delete",
                        label: "Delete",
                        danger: true,
                        onSelect: () => onPending({ kind: "delete", search }),
                      },
                    ],
                  ]}
                />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export function SavedSearchesScreen() {
  const router = useRouter();
  const [text, setText] = useState("");
  const applied = useAppliedText(text);
  const [page, setPageState] = useState(1);
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  // The choice is of rows in view: another page or search starts it again.
  const setPage = (next: number) => {
    setPageState(next);
    setChosen(new Set());
  };
  const [pending, setPending] = useState<Pending>(null);
  const answer = useSavedSearchPage(applied, page);
  const rows = answer.data?.data ?? [];
  const total = answer.data?.pagination?.total ?? rows.length;
  const pages = Math.max(1, Math.ceil(total / TABLE_PAGE_SIZE));
  // A page emptied by deletions gives way to the one before it.
  if (answer.data && rows.length === 0 && page > 1) setPage(page - 1);

  const toggle = (id: string) =>
    setChosen((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  const allChosen = rows.length > 0 && rows.every((row) => chosen.has(row.id));

  let body;
  if (answer.error && !answer.data) {
    body = (
      <SearchState
        icon={<SearchIcon className="size-8" aria-hidden />}
        title={
          answer.error instanceof Error && answer.error.message ? answer.error.message : "Failed to load saved searches"
        }
      />
    );
  } else if (!answer.data) {
    body = <div className="h-40 animate-pulse rounded-xl bg-surface" aria-hidden />;
  } else if (rows.length === 0) {
    body = applied.trim() ? (
      <SearchState icon={<SearchIcon className="size-8" aria-hidden />} title="No searches found" />
    ) : (
      <SearchState
        icon={<SearchIcon className="size-8" aria-hidden />}
        title="Save your first search"
        body="Revisit your frequent searches in one click."
      />
    );
  } else {
    body = (
      <SavedSearchTable
        rows={rows}
        chosen={chosen}
        onChooseAll={() => setChosen(allChosen ? new Set() : new Set(rows.map((row) => row.id)))}
        onToggle={toggle}
        onOpen={(search) => void openSavedSearch(search, router)}
        onPending={setPending}
      />
    );
  }

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <label className="relative block w-full max-w-md">
          <span className="sr-only">Search saved searches</span>
          <SearchIcon
            className="pointer-events-none absolute left-3 top-1/2 size-4 -translate-y-1/2 text-muted"
            aria-hidden
          />
          <input
            type="search"
            value={text}
            maxLength={500}
            onChange={(event) => {
              setText(event.target.value);
              setPage(1);
            }}
            placeholder="Search saved searches..."
            className="block w-full rounded-lg border border-line bg-raised py-2 pl-9 pr-3 text-sm text-ink placeholder:text-muted focus:border-accent focus:outline-none"
          />
        </label>
        {chosen.size > 0 && (
          <Button variant="secondary" onClick={() => setPending({ kind: "bulk" })}>
            <Trash2 className="size-4" aria-hidden />
            Delete searches
          </Button>
        )}
      </div>
      {body}
      {pages > 1 && <Pager page={page} pageSize={TABLE_PAGE_SIZE} total={total} shown={rows.length} onPage={setPage} />}
      <NameDialog
        open={pending?.kind === "rename"}
        onOpenChange={(isOpen) => !isOpen && setPending(null)}
        title="Rename saved search"
        description="Enter a new name for this saved search"
        label="Search name"
        initial={pending?.kind === "rename" ? pending.search.name : ""}
        submit="Save"
        maxLength={NAME_MAX_LENGTH}
        name="saved-search-name"
        onSubmit={async (name) =>
          pending?.kind === "rename" ? (await changes()).renameSavedSearch(pending.search, name) : true
        }
      />
      <ConfirmDialog
        open={pending?.kind === "delete"}
        onOpenChange={(isOpen) => !isOpen && setPending(null)}
        title="Delete saved search"
        description="This action cannot be undone."
        confirm="Delete"
        danger
        onConfirm={() => {
          if (pending?.kind !== "delete") return;
          const id = pending.search.id;
          setChosen((current) => new Set([...current].filter((x) => x !== id)));
          const search = pending.search;
          void changes().then((c) => c.deleteSavedSearch(search));
        }}
      />
      <ConfirmDialog
        open={pending?.kind === "bulk"}
        onOpenChange={(isOpen) => !isOpen && setPending(null)}
        title="Delete saved searches"
        description="Are you sure you want to delete the selected saved searches? This action cannot be undone."
        confirm="Delete"
        danger
        onConfirm={() => {
          const ids = [...chosen];
          setChosen(new Set());
          void changes().then((c) => c.deleteSavedSearches(ids));
        }}
      />
    </div>
  );
}
