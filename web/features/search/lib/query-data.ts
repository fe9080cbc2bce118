// A saved search keeps the article filter as `query_data`: only the fields
// that narrow the search are written, and applying it fills every field of
// the filter again, defaults for what the record leaves out.

import type { FilterOption, FilterState } from "@/features/articles";

export interface QueryData {
  query?: string;
  include_global?: boolean;
  include_body?: boolean;
  is_read?: "read" | "unread";
  is_saved?: "true" | "false";
  subscription_ids?: string[];
  subscription_options?: FilterOption[];
  tag_ids?: string[];
  tag_options?: FilterOption[];
  folder_ids?: string[];
  folder_options?: FilterOption[];
  from_date?: string;
  to_date?: string;
}

/** The longest name a saved search may have. */
export const NAME_MAX_LENGTH = 64;

export interface SavedSearch {
  id: string;
  name: string;
  query_data: QueryData | null;
  updated_at?: string;
  created_at?: string;
}

/** The filter fields a saved search restores; the active saved search is set beside them. */
export type FilterValues = Omit<FilterState, "activeSavedSearchId" | "activeSavedSearchName">;

const PICKERS = [
  ["subscriptionOptions", "subscription_ids", "subscription_options"],
  ["tagOptions", "tag_ids", "tag_options"],
  ["folderOptions", "folder_ids", "folder_options"],
] as const;

/** The filter state as `query_data`, with only the fields that are set. */
export function toQueryData(filter: FilterValues): QueryData {
  const data: QueryData = {};
  const query = filter.q.trim();
  if (query) {
    data.query = query;
    data.include_global = filter.include_global;
    data.include_body = filter.include_body;
  }
  if (filter.is_read !== "all") data.is_read = filter.is_read;
  if (filter.is_saved !== "all") data.is_saved = filter.is_saved;
  for (const [field, ids, options] of PICKERS) {
    const chosen = filter[field];
    if (chosen.length === 0) continue;
    data[ids] = chosen.map((option) => option.value);
    data[options] = chosen.map(({ label, value }) => ({ label, value }));
  }
  if (filter.from_date) data.from_date = filter.from_date;
  if (filter.to_date) data.to_date = filter.to_date;
  return data;
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");

function oneOf<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return allowed.includes(value as T) ? (value as T) : fallback;
}

function isOption(value: unknown): value is FilterOption {
  const option = value as FilterOption | null;
  return typeof option === "object" && option !== null && typeof option.value === "string" && option.value !== "";
}

/**
 * A picker's chosen options: the stored ones, or, for a record written
 * without them (by another client), its ids, each labelled with itself.
 */
function optionsOf(data: Record<string, unknown>, ids: string, options: string): FilterOption[] {
  const stored = Array.isArray(data[options]) ? (data[options] as unknown[]).filter(isOption) : [];
  if (stored.length > 0) return stored.map(({ label, value }) => ({ label: text(label) || value, value }));
  const bare = Array.isArray(data[ids]) ? (data[ids] as unknown[]).filter((id) => typeof id === "string" && id) : [];
  return (bare as string[]).map((id) => ({ label: id, value: id }));
}

/**
 * The filter a saved search stands for. A record is the service's to keep and
 * may come from anywhere, so a field of the wrong kind counts as absent.
 */
export function filterFromQueryData(queryData: unknown): FilterValues {
  const data = (typeof queryData === "object" && queryData !== null ? queryData : {}) as Record<string, unknown>;
  const q = text(data.query).trim();
  const filter: FilterValues = {
    q,
    // Words are looked for in the body unless the search said otherwise.
    include_body: q ? (typeof data.include_body === "boolean" ? data.include_body : true) : false,
    include_global: q ? data.include_global === true : false,
    is_read: oneOf(data.is_read, ["all", "read", "unread"], "all"),
    is_saved: oneOf(data.is_saved, ["all", "true", "false"], "all"),
    subscriptionOptions: [],
    tagOptions: [],
    folderOptions: [],
    from_date: text(data.from_date),
    to_date: text(data.to_date),
  };
  for (const [field, ids, options] of PICKERS) filter[field] = optionsOf(data, ids, options);
  return filter;
}
