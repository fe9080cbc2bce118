// The global search's answers as typed results: which kind each is, which
// section it is listed under, and where choosing it leads.

import type { Folder, Item, Subscription, Tag } from "@/lib/api/records";
import type { Range } from "./highlight";
import type { SavedSearch } from "./query-data";
import type { SearchTabId } from "./tabs";

/** An article as the search answers it: the item with the service's marked ranges. */
export interface ArticleHit extends Item {
  highlights?: { title?: Range[]; snippet?: string | null; snippet_ranges?: Range[] };
}

export type SearchResult =
  | { type: "article"; data: ArticleHit }
  | { type: "feed"; data: Subscription }
  | { type: "tag"; data: Tag }
  | { type: "folder"; data: Folder }
  | { type: "saved_search"; data: SavedSearch };

export type ResultType = SearchResult["type"];

const TAB_TYPES: Record<Exclude<SearchTabId, "all">, ResultType> = {
  articles: "article",
  feeds: "feed",
  podcasts: "feed",
  tags: "tag",
  folders: "folder",
  "saved-searches": "saved_search",
};

const KNOWN = new Set<string>(Object.values(TAB_TYPES));

function hasId(value: unknown): value is { id: string } {
  return typeof value === "object" && value !== null && typeof (value as { id?: unknown }).id === "string";
}

/** The results of one answer of a tab; entries of a kind this page does not know are left out. */
export function resultsOf(tab: SearchTabId, answer: { data?: unknown } | undefined): SearchResult[] {
  const entries = Array.isArray(answer?.data) ? answer.data : [];
  if (tab === "all") {
    return entries.filter(
      (entry): entry is SearchResult =>
        typeof entry === "object" &&
        entry !== null &&
        KNOWN.has((entry as SearchResult).type) &&
        hasId((entry as SearchResult).data),
    );
  }
  const type = TAB_TYPES[tab];
  return entries.filter(hasId).map((data) => ({ type, data }) as SearchResult);
}

export interface Section {
  title: string;
  results: SearchResult[];
}

const isPodcast = (result: SearchResult) => result.type === "feed" && result.data.source_type === "podcast";

const SECTIONS: { title: string; holds(result: SearchResult): boolean }[] = [
  { title: "Articles", holds: (r) => r.type === "article" },
  { title: "Feeds", holds: (r) => r.type === "feed" && !isPodcast(r) },
  { title: "Podcasts", holds: isPodcast },
  { title: "Tags", holds: (r) => r.type === "tag" },
  { title: "Folders", holds: (r) => r.type === "folder" },
  { title: "Saved Searches", holds: (r) => r.type === "saved_search" },
];

/** "All" lists its results by kind, in a fixed order of sections; empty sections are left out. */
export function sectionsOf(results: SearchResult[]): Section[] {
  return SECTIONS.map(({ title, holds }) => ({ title, results: results.filter(holds) })).filter(
    (section) => section.results.length > 0,
  );
}

/** A key unique within one list of results (a feed and a tag may share an id). */
export const resultKey = (result: SearchResult) => `${result.type}:${result.data.id}`;

/** Where a result leads; a saved search has no address: choosing it applies it. */
export function resultHref(result: SearchResult): string | null {
  const id = encodeURIComponent(result.data.id);
  switch (result.type) {
    case "article":
      return `/articles/${id}?surface=search`;
    case "feed":
      return result.data.source_type === "podcast" ? `/podcasts/${id}` : `/feeds/${id}`;
    case "tag":
      return `/tags/${id}`;
    case "folder":
      return `/folders/${id}`;
    case "saved_search":
      return null;
  }
}
