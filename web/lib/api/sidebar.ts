"use client";

import useSWR from "swr";
import { useEffect } from "react";
import { authClient } from "../auth/client";
import { LOAD_FAILED, useSubscriptionStore } from "../stores/subscriptions";
import type { SidebarSummary } from "./records";

export const SIDEBAR_KEY = "/sidebar";

/**
 * The sidebar summary, loaded once signed in. Every answer replaces the
 * subscription store (and so the badge); a failure is kept as the store's
 * error. `mutate` is the sidebar reload.
 */
export function useSidebar() {
  const { data: session } = authClient.useSession();
  const result = useSWR<SidebarSummary>(session?.user ? SIDEBAR_KEY : null);
  const { data, error, isLoading } = result;
  useEffect(() => {
    if (data) useSubscriptionStore.getState().initialize(data);
  }, [data]);
  useEffect(() => {
    const store = useSubscriptionStore.getState();
    if (error && !data) store.setError(LOAD_FAILED);
    else if (isLoading && !store.isInitialized) store.setLoading(true);
  }, [error, data, isLoading]);
  return result;
}

export interface LibraryCheck {
  feed: boolean;
  podcast: boolean;
}

export function useLibraryCheck(enabled: boolean) {
  return useSWR<LibraryCheck>(enabled ? "/subscriptions/check" : null);
}
