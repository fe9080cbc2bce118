"use client";

// The search route's filter state (page memory, gone with the document at sign-out).

import { create } from "zustand";
import { EMPTY_FILTER, type FilterState } from "../lib/filter";

interface FilterStore extends FilterState {
  apply(values: Partial<FilterState>): void;
  reset(): void;
}

export const useFilterStore = create<FilterStore>((set) => ({
  ...EMPTY_FILTER,
  apply: (values) => set(values),
  reset: () => set(EMPTY_FILTER),
}));

/** The plain filter values of the store. */
export function filterOf(store: FilterState): FilterState {
  const {
    q,
    include_global,
    include_body,
    is_read,
    is_saved,
    folderOptions,
    subscriptionOptions,
    tagOptions,
    from_date,
    to_date,
    activeSavedSearchId,
    activeSavedSearchName,
  } = store;
  return {
    q,
    include_global,
    include_body,
    is_read,
    is_saved,
    folderOptions,
    subscriptionOptions,
    tagOptions,
    from_date,
    to_date,
    activeSavedSearchId,
    activeSavedSearchName,
  };
}
