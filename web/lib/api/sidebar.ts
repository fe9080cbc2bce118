"use client";

import useSWR, { mutate } from "swr";
import { useEffect } from "react";
import { useSession } from "../auth/session";
import { LOAD_FAILED, useSubscriptionStore } from "../stores/subscriptions";
import type { SidebarSummary } from "./records";

export const SIDEBAR_KEY = "/sidebar";

/** The sidebar summary, loaded once signed in. */
export function useSidebar() {
  const { data: session } = useSession();
  return useSWR<SidebarSummary>(session?.user ? SIDEBAR_KEY : null);
}

/** Asks the service for the sidebar summary again; the store follows the answer. */
export function reloadSidebar(): void {
  void mutate(SIDEBAR_KEY);
}

/**
 * Keeps the subscription store (and so the badge) in step with the sidebar
 * summary: every answer replaces it, a failure is kept as its error. The
 * frame runs this once; everyone else reads the store.
 */
export function useSidebarStore() {
  const result = useSidebar();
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

export const LIBRARY_CHECK_KEY = "/subscriptions/check";

export function useLibraryCheck(enabled: boolean) {
  return useSWR<LibraryCheck>(enabled ? LIBRARY_CHECK_KEY : null);
}

/** Asks again whether the library has feeds and podcasts: the welcome screen gives way on the answer. */
export function reloadLibraryCheck(): void {
  void mutate(LIBRARY_CHECK_KEY);
}
