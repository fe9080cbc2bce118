"use client";

// Saving, updating, renaming, deleting and applying saved searches. Changes
// show at once in every cached list and are taken back when the service
// refuses them; the applied search is kept in step with them.

import { api } from "@/lib/api/client";
import { runOptimistic } from "@/lib/optimistic";
import { useArticleStore, useFilterStore, filterOf } from "@/features/articles";
import { filterFromQueryData, toQueryData, type SavedSearch } from "../lib/query-data";
import { changeSavedSearch, insertSavedSearch, refetchSavedSearches, removeSavedSearches } from "./saved-search-cache";

export const SEARCH_ROUTE = "/inbox/search";

/**
 * Makes a saved search the article filter and the active saved search, with
 * the list emptied for its results. The caller goes to the search route.
 */
export function applySavedSearch(search: SavedSearch): void {
  useFilterStore.getState().apply({
    ...filterFromQueryData(search.query_data),
    activeSavedSearchId: search.id,
    activeSavedSearchName: search.name,
  });
  // The list's address stays what it is: only what it shows starts again.
  const { listPath } = useArticleStore.getState();
  useArticleStore.getState().reset();
  useArticleStore.setState({ listPath });
}

/** The current filter as a new saved search, which becomes the active one. */
export async function createSavedSearch(name: string): Promise<boolean> {
  const query_data = toQueryData(filterOf(useFilterStore.getState()));
  const outcome = await runOptimistic({
    send: () => api.post<SavedSearch>("/saved-searches", { name: name.trim(), query_data }),
    success: "Saved search created",
    failure: "Failed to create saved search",
    onSuccess: (created) => {
      useFilterStore.getState().apply({ activeSavedSearchId: created.id, activeSavedSearchName: created.name });
      insertSavedSearch(created);
    },
  });
  return outcome.ok;
}

/** Writes the current filter into the active saved search. */
export async function updateActiveSavedSearch(): Promise<void> {
  const filter = useFilterStore.getState();
  const id = filter.activeSavedSearchId;
  if (!id) return;
  const query_data = toQueryData(filterOf(filter));
  await runOptimistic({
    apply: () => changeSavedSearch(id, { query_data }),
    send: () => api.patch<SavedSearch>(`/saved-searches/${encodeURIComponent(id)}`, { query_data }),
    success: "Saved search updated",
    failure: "Failed to update saved search",
    onSuccess: refetchSavedSearches,
  });
}

export async function renameSavedSearch(search: SavedSearch, name: string): Promise<boolean> {
  const trimmed = name.trim();
  const renameActive = (to: string) => {
    if (useFilterStore.getState().activeSavedSearchId === search.id) {
      useFilterStore.getState().apply({ activeSavedSearchName: to });
    }
  };
  const outcome = await runOptimistic({
    apply: () => {
      renameActive(trimmed);
      return [changeSavedSearch(search.id, { name: trimmed }), () => renameActive(search.name)];
    },
    send: () => api.patch<SavedSearch>(`/saved-searches/${encodeURIComponent(search.id)}`, { name: trimmed }),
    success: "Saved search renamed",
    failure: "Failed to rename saved search",
    onSuccess: refetchSavedSearches,
  });
  return outcome.ok;
}

/**
 * A deleted search cannot stay the active one: the next "Save" would update
 * a search that no longer exists. The filter itself stays as it is.
 */
function forgetActive(ids: ReadonlySet<string>): () => void {
  const { activeSavedSearchId, activeSavedSearchName } = useFilterStore.getState();
  if (!activeSavedSearchId || !ids.has(activeSavedSearchId)) return () => {};
  useFilterStore.getState().apply({ activeSavedSearchId: null, activeSavedSearchName: null });
  return () => useFilterStore.getState().apply({ activeSavedSearchId, activeSavedSearchName });
}

export async function deleteSavedSearch(search: SavedSearch): Promise<void> {
  const ids = new Set([search.id]);
  await runOptimistic({
    apply: () => [removeSavedSearches(ids), forgetActive(ids)],
    send: () => api.delete(`/saved-searches/${encodeURIComponent(search.id)}`),
    success: "Saved search deleted",
    failure: "Failed to delete saved search",
    onSuccess: refetchSavedSearches,
  });
}

export async function deleteSavedSearches(searchIds: string[]): Promise<boolean> {
  const ids = new Set(searchIds);
  const outcome = await runOptimistic({
    apply: () => [removeSavedSearches(ids), forgetActive(ids)],
    send: () => api.delete<{ message?: string }>("/saved-searches", { search_ids: searchIds }),
    success: (answer) => answer?.message ?? null,
    failure: "Failed to delete saved searches",
    onSuccess: refetchSavedSearches,
  });
  return outcome.ok;
}
