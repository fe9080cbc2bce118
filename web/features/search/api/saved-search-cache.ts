// Saved searches in the response cache: the management table's pages
// ("/saved-searches"), the search tabs' answers ("/search/saved-searches",
// paged or not) and the mixed answers of "All" ("/search"). Each edit
// returns its undo.

import { keyPath, patchCache, refetchCache, type CacheAccess } from "@/lib/api/cache-patch";
import type { Undo } from "@/lib/optimistic";
import type { SavedSearch } from "../lib/query-data";

/** Where a list sits: at its beginning or further on, and whether a search text narrowed it. */
interface Where {
  firstPage: boolean;
  searched: boolean;
}

type Edit = (records: SavedSearch[], where: Where) => SavedSearch[];

interface Page {
  data: unknown[];
}

const isPage = (value: unknown): value is Page =>
  typeof value === "object" && value !== null && Array.isArray((value as Page).data);

const LIST_PATHS = new Set(["/saved-searches", "/search/saved-searches"]);

function offsetOf(key: string): number {
  const query = key.split("?")[1] ?? "";
  return Number(new URLSearchParams(query).get("offset") ?? 0) || 0;
}

/** One page's records through the edit; "All" pages keep their other kinds where they are. */
function editPage(page: Page, mixed: boolean, edit: Edit, where: Where): Page {
  if (!mixed) {
    const records = edit(page.data as SavedSearch[], where);
    return records === page.data ? page : { ...page, data: records };
  }
  const entries = page.data as { type?: string; data?: SavedSearch }[];
  const searches = entries.filter((e) => e.type === "saved_search").map((e) => e.data as SavedSearch);
  const edited = edit(searches, where);
  if (edited === searches) return page;
  const byId = new Map(edited.map((s) => [s.id, s]));
  const data = entries.flatMap((entry) => {
    if (entry.type !== "saved_search") return [entry];
    const next = byId.get(entry.data!.id);
    return next ? [{ ...entry, data: next }] : [];
  });
  return { ...page, data };
}

/** Runs the edit over every cached list of saved searches. */
export function editSavedSearchCaches(edit: Edit, access?: CacheAccess): Undo {
  return patchCache(
    (key) => LIST_PATHS.has(keyPath(key)) || keyPath(key) === "/search",
    (data: unknown, key) => {
      const path = keyPath(key);
      const mixed = path === "/search";
      const searched = path !== "/saved-searches";
      if (Array.isArray(data)) {
        // Pages of a "Show more" list: only its first page starts the list.
        let changed = false;
        const pages = data.map((page, index) => {
          if (!isPage(page)) return page;
          const next = editPage(page, mixed, edit, { firstPage: index === 0, searched });
          changed ||= next !== page;
          return next;
        });
        return changed ? pages : data;
      }
      return isPage(data) ? editPage(data, mixed, edit, { firstPage: offsetOf(key) === 0, searched }) : data;
    },
    access,
  );
}

/** A new search goes first in the unfiltered lists that start at their beginning. */
export const insertSavedSearch = (search: SavedSearch, access?: CacheAccess) =>
  editSavedSearchCaches(
    (records, { firstPage, searched }) =>
      firstPage && !searched && !records.some((r) => r.id === search.id) ? [search, ...records] : records,
    access,
  );

export const changeSavedSearch = (id: string, change: Partial<SavedSearch>, access?: CacheAccess) =>
  editSavedSearchCaches(
    (records) =>
      records.some((r) => r.id === id) ? records.map((r) => (r.id === id ? { ...r, ...change } : r)) : records,
    access,
  );

export const removeSavedSearches = (ids: ReadonlySet<string>, access?: CacheAccess) =>
  editSavedSearchCaches(
    (records) => (records.some((r) => ids.has(r.id)) ? records.filter((r) => !ids.has(r.id)) : records),
    access,
  );

/** After a change the service confirmed: its own order, counts and pages. */
export function refetchSavedSearches(): void {
  refetchCache((key) => LIST_PATHS.has(keyPath(key)));
}
