"use client";

// The podcast screens' requests: paged episode lists, the home screen's
// short lists, and the changes an episode row or a show header makes.

import { useCallback, useState } from "react";
import useSWR from "swr";
import useSWRInfinite from "swr/infinite";
import { api, swrFetcher } from "@/lib/api/client";
import { withQuery, type Query } from "@/lib/api/query";
import type { Item, ItemPage, Subscription } from "@/lib/api/records";
import { updateCachedItems } from "@/lib/api/item-cache";
import { SUBSCRIPTION_PATHS, patchRecords, refetchPaths } from "@/lib/api/record-cache";
import { refetchCache } from "@/lib/api/cache-patch";
import { reloadSidebar } from "@/lib/api/sidebar";
import { runOptimistic } from "@/lib/optimistic";
import { snapshotSubscriptions, useSubscriptionStore } from "@/lib/stores/subscriptions";

export type PagingState = "idle" | "retrying" | "failed";

const RETRY_DELAY_MS = 1000;
const wait = (ms: number) => new Promise((resolve) => window.setTimeout(resolve, ms));

/** A paged episode list: the first page as any cached answer, later pages retried once, then left to the user. */
export function useEpisodePages(query: Query | null) {
  const [paging, setPaging] = useState<PagingState>("idle");
  const fetcher = useCallback(async (key: string) => {
    if (!key.includes("cursor=")) return swrFetcher<ItemPage>(key);
    try {
      return await swrFetcher<ItemPage>(key);
    } catch {
      setPaging("retrying");
      await wait(RETRY_DELAY_MS);
      try {
        const page = await swrFetcher<ItemPage>(key);
        setPaging("idle");
        return page;
      } catch (error) {
        setPaging("failed");
        throw error;
      }
    }
  }, []);
  const pages = useSWRInfinite<ItemPage>(
    (index, previous: ItemPage | null) => {
      if (!query) return null;
      if (index === 0) return withQuery("/items", query);
      if (!previous?.pagination.has_more || !previous.pagination.next_cursor) return null;
      return withQuery("/items", { ...query, cursor: previous.pagination.next_cursor });
    },
    fetcher,
    { shouldRetryOnError: false, revalidateFirstPage: false, revalidateOnFocus: false },
  );
  const items = (pages.data ?? []).flatMap((page) => page.data ?? []);
  const last = pages.data?.[pages.data.length - 1];
  const hasMore = Boolean(last?.pagination.has_more && last.pagination.next_cursor);
  const loadingMore = pages.size > (pages.data?.length ?? 0) && paging !== "failed";
  const loadMore = () => {
    if (!hasMore || loadingMore || paging === "failed") return;
    void pages.setSize(pages.size + 1);
  };
  const retry = () => {
    setPaging("idle");
    void pages.mutate();
  };
  return {
    items,
    isLoading: pages.isLoading,
    firstPageFailed: Boolean(pages.error) && !pages.data,
    hasMore,
    loadingMore,
    paging,
    loadMore,
    retry,
  };
}

/** A short list for the home screen. */
export function useItemList(query: Query, enabled = true) {
  return useSWR<ItemPage>(enabled ? withQuery("/items", query) : null);
}

const itemPath = (id: string) => `/items/${encodeURIComponent(id)}`;
const isItemList = (key: string) => key.includes("/items?");

export function markPlayed(item: Item, played: boolean) {
  const subscriptionId = item.feeds?.[0]?.id;
  return runOptimistic({
    apply: () => {
      const undos = [
        updateCachedItems(
          (candidate) => candidate.id === item.id,
          (candidate) => ({ ...candidate, is_read: played }),
        ),
      ];
      if (subscriptionId && item.is_read !== played) {
        undos.push(snapshotSubscriptions());
        useSubscriptionStore.getState().incrementUnread(subscriptionId, played ? -1 : 1);
      }
      return undos;
    },
    send: () => api.patch<Item>(itemPath(item.id), { is_read: played }),
    success: played ? "Marked as played" : "Marked as unplayed",
    failure: "Failed to update",
    onSuccess: () => refetchCache(isItemList),
    onFailure: reloadSidebar,
  });
}

export function toggleSaved(item: Item) {
  const saving = !item.is_saved;
  return runOptimistic({
    apply: () =>
      updateCachedItems(
        (candidate) => candidate.id === item.id,
        (candidate) => ({ ...candidate, is_saved: saving }),
      ),
    send: () => api.patch<Item>(itemPath(item.id), { is_saved: saving }),
    success: saving ? "Saved" : "Unsaved",
    failure: "Failed to update",
    // The saved list's order and membership come from the service.
    onSuccess: () => refetchCache((key) => isItemList(key) && key.includes("is_saved=true")),
  });
}

function patchShow(show: Subscription, changes: Partial<Subscription>, texts: { success?: string; failure: string }) {
  return runOptimistic({
    apply: () => {
      const undo = snapshotSubscriptions();
      useSubscriptionStore.getState().updateSubscription(show.id, changes);
      return [undo, patchRecords<Subscription>(SUBSCRIPTION_PATHS, [show.id], (s) => ({ ...s, ...changes }))];
    },
    send: () => api.patch<Subscription>(`/subscriptions/${encodeURIComponent(show.id)}`, changes),
    success: texts.success,
    failure: texts.failure,
    onFailure: reloadSidebar,
  });
}

/** The show's own speed; null follows the global preference. */
export function setShowSpeed(show: Subscription, speed: number | null) {
  return patchShow(show, { playback_speed: speed }, { failure: "Failed to set speed" });
}

export function unsubscribeShow(show: Subscription) {
  return runOptimistic({
    apply: () => {
      const undo = snapshotSubscriptions();
      useSubscriptionStore.getState().removeSubscription(show.id);
      return undo;
    },
    send: () => api.delete(`/subscriptions/${encodeURIComponent(show.id)}`),
    success: "Podcast unsubscribed",
    failure: "Failed to unsubscribe",
    onSuccess: () => {
      refetchPaths(SUBSCRIPTION_PATHS);
      reloadSidebar();
    },
    onFailure: reloadSidebar,
  });
}
