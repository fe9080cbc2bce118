"use client";

// The items a list route shows: its query (the route's base with the filter
// laid over it), the first page, and the article store once it has taken that
// page over. A search without a filter has nothing to show and goes to the inbox.

import { useEffect, useMemo } from "react";
import { useRouter } from "next/navigation";
import useSWR from "swr";
import { useShallow } from "zustand/react/shallow";
import { buildQuery, type Query } from "@/lib/api/query";
import type { ItemPage } from "@/lib/api/records";
import type { Preferences } from "@/lib/preferences";
import { PAGE_SIZE } from "../api/pages";
import { hasActiveFilter } from "../lib/filter";
import { listQuery, type ListRoute } from "../lib/list-route";
import { withoutDuplicates } from "../store/article-list";
import { useArticleStore } from "../store/article-store";
import { filterOf, useFilterStore } from "../store/filter-store";

export function useListItems(
  route: ListRoute,
  { ready, socialFeed, preferences }: { ready: boolean; socialFeed: boolean; preferences: Preferences },
) {
  const router = useRouter();
  const filter = filterOf(useFilterStore());
  const filterActive = hasActiveFilter(filter);
  useEffect(() => {
    if (route.kind === "search" && !filterActive) router.replace("/inbox");
  }, [route.kind, filterActive, router]);

  // The query's text is its identity: a new object with the same fields is the same list.
  const queryText = JSON.stringify(
    listQuery(route, filter, {
      socialFeed,
      layout: preferences.article_layout,
      socialView: preferences.social_feed_view,
    }),
  );
  const query = useMemo(() => JSON.parse(queryText) as Query, [queryText]);
  const runnable = ready && (route.kind !== "search" || filterActive);
  const key = runnable ? `/items?${buildQuery({ ...query, limit: PAGE_SIZE })}` : null;
  const first = useSWR<ItemPage>(key, { shouldRetryOnError: false });

  // Only what this screen shows: a flag the reader sets while it pages, or an item changed by
  // another screen, must not render the whole list again.
  const store = useArticleStore(
    useShallow((s) => ({
      allArticles: s.allArticles,
      currentQuery: s.currentQuery,
      isInitialized: s.isInitialized,
      hasMore: s.hasMore,
      canRetry: s.canRetry,
      isLoadingMore: s.isLoadingMore,
      isRefreshing: s.isRefreshing,
      selectionMode: s.selectionMode,
      chosenIds: s.chosenIds,
      selectedArticleId: s.selectedArticleId,
      setSelectionMode: s.setSelectionMode,
      toggleChosen: s.toggleChosen,
    })),
  );
  useEffect(() => {
    if (first.data) useArticleStore.getState().receiveFirstPage(queryText, first.data);
  }, [first.data, queryText]);

  const storeShowsThisQuery = store.currentQuery === queryText && store.isInitialized;
  // A list shown before has its first page cached: it paints from there in this very render, and
  // the store takes the page over in the effect above.
  const cachedFirstPage = storeShowsThisQuery ? undefined : first.data;
  const showsThisQuery = storeShowsThisQuery || cachedFirstPage !== undefined;
  // One array per change of the loaded items: the row-key function below depends on it.
  const items = useMemo(
    () => (storeShowsThisQuery ? store.allArticles : cachedFirstPage ? withoutDuplicates(cachedFirstPage.data) : []),
    [storeShowsThisQuery, store.allArticles, cachedFirstPage],
  );

  return { filter, query, queryText, key, failed: Boolean(first.error), store, showsThisQuery, items };
}
