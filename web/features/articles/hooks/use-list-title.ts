"use client";

// A list's title: the route's own name, or the name of the feed, folder, tag
// or saved search it shows.

import useSWR from "swr";
import type { Subscription } from "@/lib/api/records";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import type { ListRoute } from "../lib/list-route";
import { useFilterStore } from "../store/filter-store";

export function useListTitle(route: ListRoute, subscription: Subscription | undefined): string {
  const savedSearchName = useFilterStore((s) => s.activeSavedSearchName);
  const folderId = route.kind === "folder" ? route.id : null;
  const tagId = route.kind === "tag" ? route.id : null;
  const folderName = useSubscriptionStore((s) => (folderId ? s.folders[folderId]?.name : undefined));
  const { data: tag } = useSWR<{ name?: string }>(tagId ? `/tags/${encodeURIComponent(tagId)}` : null);
  switch (route.kind) {
    case "inbox":
      return "Inbox";
    case "search":
      return savedSearchName || "Search Results";
    case "saved":
      return "Saved";
    case "feed":
      return subscription?.title || "Articles";
    case "folder":
      return folderName || "Articles";
    case "tag":
      return tag?.name || "Articles";
  }
}
