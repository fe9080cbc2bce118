"use client";

// A list's paging: the next page (tried once more before it fails, with a
// toast that offers to retry), refreshing from the top, and asking for the
// next page when the rows rendered come near the end.

import { useCallback, useEffect, useRef, useState } from "react";
import { mutate } from "swr";
import { toast } from "@/lib/toast";
import type { Query } from "@/lib/api/query";
import type { ItemPage } from "@/lib/api/records";
import { markReadOnScroll } from "../api/item-actions";
import { refetchItemLists, reloadSidebar } from "../api/cache";
import { fetchPage } from "../api/pages";
import { loadAheadRows, type ListLayout } from "../lib/layout";
import { FAILED_TEXT, FAILED_TOAST_MS, loadWithOneRetry } from "../lib/paging";
import { readableItems } from "../lib/read-state";
import { shouldLoadMore } from "../store/article-list";
import { useArticleStore } from "../store/article-store";

/** Runs `work` in a task of its own once the next frame has been painted. */
function afterNextPaint(work: () => void): void {
  requestAnimationFrame(() => window.setTimeout(work, 0));
}

export function useListPaging({
  query,
  queryText,
  key,
  readOnScroll,
}: {
  query: Query;
  queryText: string;
  /** The first page's cache key, null while the list cannot be asked for. */
  key: string | null;
  readOnScroll: boolean;
}) {
  const [retrying, setRetrying] = useState(false);
  const loadMore = useCallback(async () => {
    const state = useArticleStore.getState();
    if (state.currentQuery !== queryText || !shouldLoadMore(state)) return;
    state.setFlags({ isLoadingMore: true });
    const loadedBefore = new Set(state.allArticles.map((item) => item.id));
    const cursor = state.currentCursor;
    try {
      const page = await loadWithOneRetry(() => fetchPage(query, cursor), {
        onRetrying: () => setRetrying(true),
        wait: (ms) => new Promise((resolve) => window.setTimeout(resolve, ms)),
      });
      const added = useArticleStore.getState().appendPage(queryText, page);
      if (readOnScroll && added.length > 0) {
        // The rows on screen are the ones this marks read: rendering them again waits for the frame
        // that took the page, so the two never share one. Items still unread then are marked.
        afterNextPaint(() => {
          const earlier = useArticleStore.getState().allArticles.filter((item) => loadedBefore.has(item.id));
          void markReadOnScroll(readableItems(earlier));
        });
      }
    } catch {
      useArticleStore.getState().setFlags({ canRetry: true });
      toast.error(FAILED_TEXT, {
        id: "load-more-failed",
        duration: FAILED_TOAST_MS,
        action: { label: "Retry", onClick: () => retryRef.current() },
      });
    } finally {
      setRetrying(false);
      useArticleStore.getState().setFlags({ isLoadingMore: false });
    }
  }, [query, queryText, readOnScroll]);
  const retry = useCallback(() => {
    toast.dismiss("load-more-failed");
    useArticleStore.getState().setFlags({ canRetry: false });
    void loadMore();
  }, [loadMore]);
  const retryRef = useRef(retry);
  useEffect(() => {
    retryRef.current = retry;
  }, [retry]);

  // Refresh: the sidebar and every cached list again; this list's answer replaces it.
  const refresh = useCallback(async () => {
    const state = useArticleStore.getState();
    if (state.isRefreshing) return;
    state.setFlags({ isRefreshing: true, canRetry: false });
    try {
      void reloadSidebar();
      const [page] = await Promise.all([key ? mutate<ItemPage>(key) : undefined, refetchItemLists()]);
      if (page) useArticleStore.getState().receiveFirstPage(queryText, page);
    } finally {
      useArticleStore.getState().setFlags({ isRefreshing: false });
    }
  }, [key, queryText]);

  return { retrying, loadMore, retry, refresh };
}

/**
 * The next page is asked for when the rows rendered come near the end, and again whenever paging
 * could go on (a page arrived, a retry was allowed). Gives the virtualiser's "last row rendered" callback.
 */
export function useLoadAhead(
  dataRows: number,
  layout: ListLayout,
  loadMore: () => Promise<void>,
  paging: { hasMore: boolean; canRetry: boolean; isLoadingMore: boolean },
) {
  const lastVisible = useRef(-1);
  const aheadRows = loadAheadRows(layout);
  const loadIfNearEnd = useCallback(() => {
    if (dataRows > 0 && lastVisible.current >= dataRows - aheadRows) void loadMore();
  }, [dataRows, aheadRows, loadMore]);
  const onLastVisible = useCallback(
    (index: number) => {
      lastVisible.current = index;
      loadIfNearEnd();
    },
    [loadIfNearEnd],
  );
  useEffect(loadIfNearEnd, [loadIfNearEnd, paging.hasMore, paging.canRetry, paging.isLoadingMore]);
  return onLastVisible;
}
