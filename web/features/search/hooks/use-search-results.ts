"use client";

// One tab's results for a text, page by page. Answers are cached per request
// and never retried; while the next text's answer is on its way the previous
// results stay on screen.

import { useMemo, useState } from "react";
import useSWRInfinite from "swr/infinite";
import { nextPageStart, searchKey, type SearchTab } from "../lib/tabs";
import { resultsOf, type SearchResult } from "../lib/results";

interface Answer {
  data?: unknown[];
  has_more?: boolean;
  pagination?: { has_more?: boolean; next_cursor?: string | null };
}

export interface SearchResults {
  results: SearchResult[];
  /** The text is not blank: a search is (or was) asked for. */
  active: boolean;
  loading: boolean;
  error: unknown;
  hasMore: boolean;
  loadingMore: boolean;
  showMore(): void;
}

export function useSearchResults(tab: SearchTab, text: string): SearchResults {
  const pages = useSWRInfinite<Answer>(
    (index, previous: Answer | null) => {
      if (index === 0) return searchKey(tab, text);
      const start = nextPageStart(tab, previous ?? undefined, index * (tab.pageSize ?? 0));
      return start ? searchKey(tab, text, start) : null;
    },
    { shouldRetryOnError: false, revalidateFirstPage: false, revalidateOnFocus: false },
  );
  const active = searchKey(tab, text) !== null;
  const fresh = useMemo(
    () => (pages.data ? pages.data.flatMap((page) => resultsOf(tab.id, page)) : null),
    [pages.data, tab.id],
  );
  // The last results of this tab stay on screen until the next text's answer replaces them.
  const [kept, setKept] = useState<{ tab: string; results: SearchResult[] }>({ tab: tab.id, results: [] });
  if (fresh && (kept.results !== fresh || kept.tab !== tab.id)) setKept({ tab: tab.id, results: fresh });
  let results: SearchResult[] = [];
  if (active) results = fresh ?? (kept.tab === tab.id ? kept.results : []);

  const last = pages.data?.at(-1);
  const hasMore = active && nextPageStart(tab, last, (pages.data?.length ?? 0) * (tab.pageSize ?? 0)) !== null;
  const loadingMore = pages.size > (pages.data?.length ?? 0) && !pages.error;
  return {
    results,
    active,
    loading: active && pages.isLoading,
    error: active ? pages.error : undefined,
    hasMore,
    loadingMore,
    showMore: () => {
      if (hasMore && !loadingMore) void pages.setSize(pages.size + 1);
    },
  };
}
