// The filter state of the article search route.

export interface FilterOption {
  label: string;
  value: string;
}

export interface FilterState {
  q: string;
  include_global: boolean;
  include_body: boolean;
  is_read: "all" | "read" | "unread";
  is_saved: "all" | "true" | "false";
  folderOptions: FilterOption[];
  subscriptionOptions: FilterOption[];
  tagOptions: FilterOption[];
  from_date: string;
  to_date: string;
  activeSavedSearchId: string | null;
  activeSavedSearchName: string | null;
}

export const EMPTY_FILTER: FilterState = {
  q: "",
  include_global: false,
  include_body: false,
  is_read: "all",
  is_saved: "all",
  folderOptions: [],
  subscriptionOptions: [],
  tagOptions: [],
  from_date: "",
  to_date: "",
  activeSavedSearchId: null,
  activeSavedSearchName: null,
};

/** True when anything narrows the search; without it the search route goes to the inbox. */
export function hasActiveFilter(filter: FilterState): boolean {
  return (
    filter.q.trim() !== "" ||
    filter.is_read !== "all" ||
    filter.is_saved !== "all" ||
    filter.folderOptions.length > 0 ||
    filter.subscriptionOptions.length > 0 ||
    filter.tagOptions.length > 0 ||
    filter.from_date !== "" ||
    filter.to_date !== ""
  );
}

/**
 * The filter state after a change: once nothing narrows the search any more, the applied saved
 * search is forgotten too, so the next "Save" makes a new search instead of overwriting it.
 */
export function settleFilter(filter: FilterState): FilterState {
  if (hasActiveFilter(filter) || filter.activeSavedSearchId === null) return filter;
  return { ...filter, activeSavedSearchId: null, activeSavedSearchName: null };
}
