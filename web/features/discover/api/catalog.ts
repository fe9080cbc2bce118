"use client";

// Discover's requests: the catalogue's lists, topics, search and details,
// subscribing by address or from an entry, and the refetches that follow.

import useSWR from "swr";
import { api } from "@/lib/api/client";
import { withQuery } from "@/lib/api/query";
import { SUBSCRIPTION_PATHS, refetchPaths } from "@/lib/api/record-cache";
import { reloadLibraryCheck, reloadSidebar } from "@/lib/api/sidebar";
import { sharedByKey } from "../lib/shared-requests";
import type { CatalogSubscribeAnswer, DiscoveryAnswer } from "../lib/subscribe-flow";

export interface OutletEntry {
  type: "outlet";
  id: string;
  name: string;
  domain: string;
  slug: string;
  description?: string;
  feed_url?: string;
  site_url?: string;
  logo_url?: string | null;
  tags?: string[];
  language?: string;
}

export interface PodcastEntry {
  type: "podcast";
  id: string;
  title: string;
  artist: string;
  description?: string;
  feed_url?: string;
  artwork_url?: string | null;
  tags?: string[];
  language?: string;
}

export type CatalogEntry = OutletEntry | PodcastEntry;

export interface Topic {
  slug: string;
  name: string;
}

interface ListAnswer<T> {
  data?: T[];
  pagination?: { total?: number; has_more?: boolean };
}

export const entryName = (entry: CatalogEntry) => (entry.type === "outlet" ? entry.name : entry.title);

export const BROWSE_LIMIT = 12;

export function useCatalogList(kind: "outlets" | "podcasts") {
  return useSWR<ListAnswer<CatalogEntry>>(withQuery(`/catalog/${kind}`, { limit: BROWSE_LIMIT }));
}

/** The service's topics, held for a minute. */
export function useCatalogTags() {
  return useSWR<ListAnswer<Topic>>("/catalog/tags", { dedupingInterval: 60_000 });
}

export interface CatalogSearch {
  q: string;
  language: string | null;
  tag: string | null;
  limit: number;
}

export function useCatalogSearch(search: CatalogSearch | null) {
  const key = search
    ? withQuery("/catalog/search", {
        q: search.q || undefined,
        language: search.language ?? undefined,
        tag: search.tag ?? undefined,
        limit: search.limit,
      })
    : null;
  return useSWR<ListAnswer<CatalogEntry>>(key, { keepPreviousData: true, shouldRetryOnError: false });
}

export function useTopicSection(tag: string | null) {
  return useSWR<ListAnswer<CatalogEntry>>(tag ? withQuery("/catalog/search", { tag, limit: BROWSE_LIMIT }) : null);
}

export function useCatalogDetail(kind: "outlet" | "podcast", id: string | null) {
  return useSWR<CatalogEntry>(
    id ? `/catalog/${kind === "outlet" ? "outlets" : "podcasts"}/${encodeURIComponent(id)}` : null,
    {
      shouldRetryOnError: false,
    },
  );
}

/** POST /discovery; two requests for one address and folder at once share one call. */
export const discoverAddress = sharedByKey(
  ({ url, folderId }: { url: string; folderId: string | null }) =>
    api.post<DiscoveryAnswer>("/discovery", folderId ? { url, folder_id: folderId } : { url }),
  ({ url, folderId }) => `${folderId ?? ""} ${url}`,
);

export function subscribeToFeed(url: string, folderId: string | null) {
  return api.post<CatalogSubscribeAnswer>("/catalog/subscribe", { url, folder_id: folderId });
}

/** After a subscription: the subscription lists, the library check and the sidebar. */
export function refetchAfterSubscribe(): void {
  refetchPaths(SUBSCRIPTION_PATHS);
  reloadLibraryCheck();
  reloadSidebar();
}
