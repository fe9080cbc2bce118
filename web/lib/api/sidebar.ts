"use client";

import useSWR from "swr";
import { useEffect } from "react";
import { authClient } from "../auth/client";
import { useSubscriptionStore, type SubscriptionSummary } from "../stores/subscriptions";

export interface SidebarSummary {
  subscriptions: SubscriptionSummary[];
  folders: { id: string; name: string; parent_id: string | null; unread_count: number }[];
  subscription_count: number;
  total_unread: number;
}

/** The sidebar summary; every load refreshes the unread counts behind the badge. */
export function useSidebar() {
  const { data: session } = authClient.useSession();
  const result = useSWR<SidebarSummary>(session?.user ? "/sidebar" : null);
  const data = result.data;
  useEffect(() => {
    if (data) useSubscriptionStore.getState().loadSidebar(data.subscriptions ?? [], data.total_unread ?? 0);
  }, [data]);
  return result;
}

export interface LibraryCheck {
  feed: boolean;
  podcast: boolean;
}

export function useLibraryCheck(enabled: boolean) {
  return useSWR<LibraryCheck>(enabled ? "/subscriptions/check" : null);
}
