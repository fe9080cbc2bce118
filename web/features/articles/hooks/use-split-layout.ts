"use client";

// Whether the reader opens beside the list: the split layout chosen (from
// the record, else from its local mirror so it applies before the record
// loads), a window at least 1024 px wide, a list route, at least one feed.

import { useSyncExternalStore } from "react";
import useSWR from "swr";
import { useWindowWidth } from "@/components/frame/use-width";

export const SPLIT_MIN_WIDTH = 1024;

const noSubscription = () => () => {};

function useStoredLayout(): string | null {
  return useSyncExternalStore(
    noSubscription,
    () => {
      try {
        return localStorage.getItem("app_layout");
      } catch {
        return null;
      }
    },
    () => null,
  );
}

export function isSplitLayout(layout: string | null | undefined, width: number, hasFeed: boolean): boolean {
  return (layout ?? "split") === "split" && width >= SPLIT_MIN_WIDTH && hasFeed;
}

export function useSplitLayout(recordLayout: string | undefined): boolean {
  const width = useWindowWidth();
  const stored = useStoredLayout();
  const { data } = useSWR<{ feed?: boolean }>("/subscriptions/check", {
    revalidateIfStale: false,
    revalidateOnMount: false,
  });
  return isSplitLayout(recordLayout ?? stored, width, data?.feed !== false);
}
