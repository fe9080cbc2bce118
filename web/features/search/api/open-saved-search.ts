"use client";

// Applying a saved search fills the article filter and starts the list's store again: that code
// loads when a search is applied, not with every screen that offers saved searches.

import type { SavedSearch } from "../lib/query-data";

/** Makes `search` the article filter, then goes to the search route to show its results. */
export async function openSavedSearch(search: SavedSearch, router: { push(href: string): void }): Promise<void> {
  const { applySavedSearch, SEARCH_ROUTE } = await import("./saved-searches");
  applySavedSearch(search);
  router.push(SEARCH_ROUTE);
}
