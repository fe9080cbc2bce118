// The episode lists: which filter is chosen (kept between visits), the
// request each list makes, and what an empty list says.

import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import type { Query } from "@/lib/api/query";

export type EpisodeFilter = "all" | "unplayed" | "played";
export type EpisodeSort = "newest" | "oldest";

export const EPISODE_FILTERS: readonly [EpisodeFilter, string][] = [
  ["all", "All"],
  ["unplayed", "Unplayed"],
  ["played", "Played"],
];
export const EPISODE_SORTS: readonly [EpisodeSort, string][] = [
  ["newest", "Newest first"],
  ["oldest", "Oldest first"],
];

export const EPISODE_PAGE_SIZE = 30;
export const SEARCH_DELAY_MS = 200;

export function readFilter(value: unknown): EpisodeFilter {
  return value === "unplayed" || value === "played" ? value : "all";
}

interface EpisodeFilterState {
  filter: EpisodeFilter;
  setFilter(filter: EpisodeFilter): void;
}

export const useEpisodeFilter = create<EpisodeFilterState>()(
  persist((set) => ({ filter: "all", setFilter: (filter) => set({ filter: readFilter(filter) }) }), {
    name: "tarvine:episode-filter",
    version: 0,
    storage: createJSONStorage(() => localStorage),
    partialize: (state) => ({ filter: state.filter }),
    // Whatever else was stored counts as "all".
    merge: (stored, current) => ({ ...current, filter: readFilter((stored as { filter?: unknown } | null)?.filter) }),
  }),
);

export type EpisodeScope =
  { kind: "show"; subscriptionId: string; filter: EpisodeFilter; sort: EpisodeSort; q: string } | { kind: "saved" };

export function episodeQuery(scope: EpisodeScope): Query {
  if (scope.kind === "saved") {
    return { item_type: "episode", is_saved: "true", order_by: "saved", limit: EPISODE_PAGE_SIZE };
  }
  const q = scope.q.trim();
  return {
    item_type: "episode",
    subscription_ids: scope.subscriptionId,
    order_by: scope.sort,
    q: q === "" ? undefined : q,
    is_read: scope.filter === "unplayed" ? "unread" : scope.filter === "played" ? "read" : undefined,
    limit: EPISODE_PAGE_SIZE,
  };
}

export const SAVED_EMPTY_TEXT = "Saved episodes land here. Long-press or right-click any episode to save it.";

export function emptyText(scope: EpisodeScope): string {
  if (scope.kind === "saved") return SAVED_EMPTY_TEXT;
  if (scope.q.trim() !== "") return "No episodes match your search.";
  if (scope.filter === "unplayed") return "No unplayed episodes.";
  if (scope.filter === "played") return "No played episodes.";
  return "Episodes will appear here.";
}

export const RETRYING_TEXT = "Retrying to load more episodes...";
export const FAILED_TEXT = "Failed to load more episodes. Please try again.";
