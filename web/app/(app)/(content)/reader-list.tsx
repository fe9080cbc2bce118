"use client";

// Where the reader meets the article lists: the reader's view of the list
// store (neighbours, paging, the list's copies of items).

import { useMemo } from "react";
import type { Item } from "@/lib/api/records";
import type { Query } from "@/lib/api/query";
import { fetchPage, useArticleStore } from "@/features/articles";
import type { ReaderList } from "@/features/reader";

// The ids of the loaded items, worked out again only when the items change, and the same array
// while they keep their order: marking items read leaves the reader's list alone, and a flag or
// selection changing in the store costs nothing.
let idsFrom: readonly Item[] = [];
let ids: readonly string[] = [];
function idsOf(items: readonly Item[]): readonly string[] {
  if (items === idsFrom) return ids;
  idsFrom = items;
  const next = items.map((item) => item.id);
  if (next.length !== ids.length || next.some((id, i) => id !== ids[i])) ids = next;
  return ids;
}

function loadedIds(): readonly string[] {
  return idsOf(useArticleStore.getState().allArticles);
}

/** The next page of the stored list query, at most one at a time. */
async function loadMore(): Promise<readonly string[]> {
  const state = useArticleStore.getState();
  if (!state.hasMore || !state.currentCursor || !state.currentQuery || state.isNavigating) return loadedIds();
  state.setFlags({ isNavigating: true });
  try {
    const query = JSON.parse(state.currentQuery) as Query;
    const page = await fetchPage(query, state.currentCursor);
    useArticleStore.getState().appendPage(state.currentQuery, page);
    return loadedIds();
  } finally {
    useArticleStore.getState().setFlags({ isNavigating: false });
  }
}

/** The loaded list as the reader needs it; none before a list has loaded. */
export function useReaderList(): ReaderList | undefined {
  const ids = useArticleStore((s) => idsOf(s.allArticles));
  const hasMore = useArticleStore((s) => s.hasMore);
  const initialized = useArticleStore((s) => s.isInitialized);
  return useMemo(
    () =>
      initialized
        ? {
            ids,
            hasMore,
            loadMore,
            item: (id) => useArticleStore.getState().allArticles.find((item) => item.id === id),
            changeItem: (id, change) => useArticleStore.getState().patchItems([id], change),
          }
        : undefined,
    [ids, hasMore, initialized],
  );
}
