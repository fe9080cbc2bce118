// The global search's tabs: what each asks the service for and how many
// results make one page of it.

import { buildQuery } from "@/lib/api/query";

export type SearchTabId = "all" | "articles" | "feeds" | "podcasts" | "tags" | "folders" | "saved-searches";

export interface SearchTab {
  id: SearchTabId;
  label: string;
  path: string;
  /** Results per page; "All" takes what the service gives. */
  pageSize: number | null;
  extra?: Record<string, string>;
}

export const SEARCH_TABS: readonly SearchTab[] = [
  { id: "all", label: "All", path: "/search", pageSize: null },
  { id: "articles", label: "Articles", path: "/search/articles", pageSize: 50 },
  { id: "feeds", label: "Feeds", path: "/search/feeds", pageSize: 100, extra: { source_type: "feed" } },
  { id: "podcasts", label: "Podcasts", path: "/search/feeds", pageSize: 100, extra: { source_type: "podcast" } },
  { id: "tags", label: "Tags", path: "/search/tags", pageSize: 50 },
  { id: "folders", label: "Folders", path: "/search/folders", pageSize: 50 },
  { id: "saved-searches", label: "Saved Searches", path: "/search/saved-searches", pageSize: 50 },
];

export function tabById(id: string | null | undefined): SearchTab {
  return SEARCH_TABS.find((tab) => tab.id === id) ?? SEARCH_TABS[0];
}

/** Where the next page starts: the articles' cursor, or the others' offset. */
export type PageStart = { cursor: string } | { offset: number } | null;

/**
 * The request of one page of a tab's results; null while the text is blank (nothing is asked).
 * Spacing does not change a search, so it does not change the request (and its cached answer).
 */
export function searchKey(tab: SearchTab, text: string, start: PageStart = null): string | null {
  const q = text.trim().replace(/\s+/g, " ");
  if (!q) return null;
  const query: Record<string, string | number> = { q };
  if (tab.pageSize !== null) query.limit = tab.pageSize;
  Object.assign(query, tab.extra);
  if (start && "cursor" in start) query.cursor = start.cursor;
  if (start && "offset" in start && start.offset > 0) query.offset = start.offset;
  return `${tab.path}?${buildQuery(query)}`;
}

interface PageAnswer {
  data?: unknown[];
  has_more?: boolean;
  pagination?: { has_more?: boolean; next_cursor?: string | null; offset?: number };
}

/** Where the page after `answer` starts, or null when the tab has no more (or pages not at all). */
export function nextPageStart(tab: SearchTab, answer: PageAnswer | undefined, loaded: number): PageStart {
  if (!answer || tab.pageSize === null) return null;
  const more = answer.pagination?.has_more ?? answer.has_more ?? false;
  if (!more) return null;
  if (tab.id === "articles") {
    const cursor = answer.pagination?.next_cursor;
    return cursor ? { cursor } : null;
  }
  return { offset: loaded };
}
