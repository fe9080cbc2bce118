"use client";

// Keeping a list's state across navigation: the loaded pages, selection and
// scroll markers belong to one list address; leaving the lists for anything
// but an article lets them go, together with the search filter, which also
// goes when the search route is left for another list.

import { useEffect } from "react";
import { useArticleStore } from "../store/article-store";
import { useFilterStore } from "../store/filter-store";

export const SCROLL_TO_KEY = "scroll-to-article-id";
export const SOURCE_LIST_KEY = "source-list-path";

const LIST_PREFIXES = ["/inbox", "/feeds/", "/folders/", "/tags/", "/saved"];
const SEARCH_PATH = "/inbox/search";

export function isListPath(path: string): boolean {
  return LIST_PREFIXES.some(
    (prefix) => path === prefix || path.startsWith(prefix.endsWith("/") ? prefix : `${prefix}/`),
  );
}

export function clearScrollMarkers(): void {
  try {
    sessionStorage.removeItem(SCROLL_TO_KEY);
    sessionStorage.removeItem(SOURCE_LIST_KEY);
  } catch {}
}

/** Remembers, before an article opens, where the list should scroll back to. */
export function rememberScrollTarget(articleId: string, listPath: string): void {
  try {
    sessionStorage.setItem(SCROLL_TO_KEY, articleId);
    sessionStorage.setItem(SOURCE_LIST_KEY, listPath);
  } catch {}
}

/** The article to scroll back to when this list is the one it was opened from. */
export function pendingScrollTarget(listPath: string): string | null {
  try {
    return sessionStorage.getItem(SOURCE_LIST_KEY) === listPath ? sessionStorage.getItem(SCROLL_TO_KEY) : null;
  } catch {
    return null;
  }
}

/**
 * Call first in a list screen, before anything fills the store: a list at a
 * new address starts from nothing; the same list (back from its article)
 * keeps its pages.
 */
export function useListState(pathname: string, hasBaseQuery: boolean): void {
  useEffect(() => {
    const store = useArticleStore.getState();
    if (store.listPath !== pathname) {
      store.reset();
      useArticleStore.setState({ listPath: pathname });
    } else if (store.selectionMode) {
      store.setSelectionMode(false);
    }
    try {
      const source = sessionStorage.getItem(SOURCE_LIST_KEY);
      if (source !== null && source !== pathname) clearScrollMarkers();
    } catch {}
    if (hasBaseQuery) useFilterStore.getState().reset();
  }, [pathname, hasBaseQuery]);

  useEffect(
    () => () => {
      // The new address is in place once the navigation has committed.
      window.setTimeout(() => {
        const path = window.location.pathname;
        if (path.startsWith("/articles/")) return;
        // The search's own filter goes with it: another list shows its own scope.
        if (isListPath(path) && (hasBaseQuery || path === SEARCH_PATH)) return;
        useArticleStore.getState().reset();
        useFilterStore.getState().reset();
        clearScrollMarkers();
      }, 0);
    },
    [hasBaseQuery],
  );
}
