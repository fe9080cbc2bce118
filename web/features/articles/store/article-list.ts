// The loaded list as pure state changes, kept apart from the store so each
// rule can be tested on its own.

import type { Item, ItemPage } from "@/lib/api/records";

export interface ArticleList {
  allArticles: Item[];
  currentCursor: string | null;
  /** The list's query (without paging) as JSON text. */
  currentQuery: string | null;
  hasMore: boolean;
  /** Pages appended after the first one. */
  pagesAppended: number;
  isInitialized: boolean;
  isLoadingMore: boolean;
  isNavigating: boolean;
  isRefreshing: boolean;
  /** A next page failed twice: automatic loading waits for "Retry". */
  canRetry: boolean;
}

export const EMPTY_LIST: ArticleList = {
  allArticles: [],
  currentCursor: null,
  currentQuery: null,
  hasMore: false,
  pagesAppended: 0,
  isInitialized: false,
  isLoadingMore: false,
  isNavigating: false,
  isRefreshing: false,
  canRetry: false,
};

/** The items of a page once each, in its order. */
export function withoutDuplicates(items: Item[]): Item[] {
  const seen = new Set<string>();
  return items.filter((item) => (seen.has(item.id) ? false : (seen.add(item.id), true)));
}

/**
 * A first page arrived. A new query, a refresh or an empty list takes it as
 * the whole list. For the query already shown, the loaded pages stay: with
 * only the first page loaded its paging state is taken over; with more
 * pages loaded the paging state of the last one is kept, since the first
 * page's "has more" says nothing about where the loaded pages end.
 */
export function receiveFirstPage(state: ArticleList, query: string, page: ItemPage): ArticleList {
  const replace =
    query !== state.currentQuery || state.isRefreshing || !state.isInitialized || state.allArticles.length === 0;
  if (replace) {
    return {
      ...state,
      allArticles: withoutDuplicates(page.data),
      hasMore: page.pagination.has_more,
      currentCursor: page.pagination.next_cursor,
      currentQuery: query,
      pagesAppended: 0,
      isInitialized: true,
      isRefreshing: false,
      canRetry: false,
    };
  }
  if (state.pagesAppended > 0) return state;
  return { ...state, hasMore: page.pagination.has_more, currentCursor: page.pagination.next_cursor };
}

/** A further page: only items not loaded yet are added. */
export function appendPage(state: ArticleList, query: string, page: ItemPage): { state: ArticleList; added: Item[] } {
  if (query !== state.currentQuery) return { state, added: [] };
  const known = new Set(state.allArticles.map((item) => item.id));
  const added = withoutDuplicates(page.data.filter((item) => !known.has(item.id)));
  return {
    state: {
      ...state,
      allArticles: added.length > 0 ? [...state.allArticles, ...added] : state.allArticles,
      hasMore: page.pagination.has_more,
      currentCursor: page.pagination.next_cursor,
      pagesAppended: state.pagesAppended + 1,
    },
    added,
  };
}

/** Whether scrolling near the end should ask for the next page now. */
export function shouldLoadMore(state: ArticleList): boolean {
  return (
    state.isInitialized && state.hasMore && state.currentCursor !== null && !state.isLoadingMore && !state.canRetry
  );
}

/** Applies a change to the items with these ids; the same object back when nothing changed. */
export function patchItems(state: ArticleList, ids: ReadonlySet<string>, patch: (item: Item) => Item): ArticleList {
  let changed = false;
  const allArticles = state.allArticles.map((item) => {
    if (!ids.has(item.id)) return item;
    const next = patch(item);
    if (next !== item) changed = true;
    return next;
  });
  return changed ? { ...state, allArticles } : state;
}

/** Applies a change to the items `match` accepts; answers the changed items as they were before. */
export function changeMatching(
  state: ArticleList,
  match: (item: Item) => boolean,
  change: (item: Item) => Item,
): { state: ArticleList; before: Item[] } {
  const before: Item[] = [];
  const allArticles = state.allArticles.map((item) => {
    if (!match(item)) return item;
    const next = change(item);
    if (next !== item) before.push(item);
    return next;
  });
  return before.length > 0 ? { state: { ...state, allArticles }, before } : { state, before };
}

/** Puts these earlier versions of items back in place of the loaded ones with their ids. */
export function restoreItems(state: ArticleList, before: Item[]): ArticleList {
  const earlier = new Map(before.map((item) => [item.id, item]));
  return patchItems(state, new Set(earlier.keys()), (item) => earlier.get(item.id) ?? item);
}

export type RemovedItem = { index: number; item: Item };

/** Takes the items `match` accepts out of the list; answers them with their places. */
export function dropMatching(
  state: ArticleList,
  match: (item: Item) => boolean,
): { state: ArticleList; removed: RemovedItem[] } {
  const removed: RemovedItem[] = [];
  const kept = state.allArticles.filter((item, index) => (match(item) ? (removed.push({ index, item }), false) : true));
  return removed.length > 0 ? { state: { ...state, allArticles: kept }, removed } : { state, removed };
}

/** Puts removed items back at their places (those loaded again meanwhile are not doubled). */
export function reinsertItems(state: ArticleList, removed: RemovedItem[]): ArticleList {
  const present = new Set(state.allArticles.map((item) => item.id));
  const missing = removed.filter(({ item }) => !present.has(item.id));
  if (missing.length === 0) return state;
  const allArticles = [...state.allArticles];
  for (const { index, item } of [...missing].sort((a, b) => a.index - b.index)) {
    allArticles.splice(Math.min(index, allArticles.length), 0, item);
  }
  return { ...state, allArticles };
}
