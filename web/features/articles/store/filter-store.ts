"use client";

// The search route's filter state (page memory, gone with the document at sign-out).

import { create } from "zustand";
import { EMPTY_FILTER, settleFilter, type FilterState } from "../lib/filter";

interface FilterStore extends FilterState {
  apply(values: Partial<FilterState>): void;
  reset(): void;
}

export const useFilterStore = create<FilterStore>((set) => ({
  ...EMPTY_FILTER,
  apply: (values) => set((state) => settleFilter({ ...filterOf(state), ...values })),
  reset: () => set(EMPTY_FILTER),
}));

/** The plain filter values of the store, without its operations. */
export function filterOf(store: FilterState): FilterState {
  return Object.fromEntries(
    Object.keys(EMPTY_FILTER).map((key) => [key, store[key as keyof FilterState]]),
  ) as unknown as FilterState;
}
