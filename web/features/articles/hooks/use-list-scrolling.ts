"use client";

// Where a list's scroller goes by itself: the list's width (grid columns
// follow it), back to the article opened from here, and along with the split
// pane's article as J and K move it.

import { useEffect, useRef, useState, type RefObject } from "react";
import { listGeometry } from "../lib/list-geometry";
import { useArticleStore } from "../store/article-store";
import { clearScrollMarkers, pendingScrollTarget } from "./use-list-state";
import type { RowVirtualizer } from "../components/virtual-rows";

/** The scroller's width, measured again whenever it changes; the scroller is there once the rows are. */
export function useListWidth(rowsShown: boolean) {
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const [listWidth, setListWidth] = useState(0);
  useEffect(() => {
    const element = scrollRef.current;
    if (!element) return;
    const observer = new ResizeObserver(([entry]) => {
      setListWidth(entry.contentRect.width);
      listGeometry.lastBox = { width: element.clientWidth, height: element.clientHeight };
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [rowsShown]);
  return { scrollRef, listWidth };
}

function indexOfArticle(id: string): number {
  return useArticleStore.getState().allArticles.findIndex((item) => item.id === id);
}

export function useListScrolling(
  virtualizerRef: RefObject<RowVirtualizer | null>,
  {
    rowsShown,
    pathname,
    columns,
    selectedId,
  }: {
    rowsShown: boolean;
    pathname: string;
    columns: number;
    /** The split pane's article; null outside the split layout. */
    selectedId: string | null;
  },
) {
  // Back from an article opened here: scroll to it once the items are present.
  useEffect(() => {
    if (!rowsShown) return;
    const target = pendingScrollTarget(pathname);
    if (!target) return;
    const timer = window.setTimeout(() => {
      const index = indexOfArticle(target);
      if (index >= 0)
        virtualizerRef.current?.scrollToIndex(Math.floor(index / columns), { align: "center", behavior: "smooth" });
      clearScrollMarkers();
    }, 100);
    return () => window.clearTimeout(timer);
  }, [virtualizerRef, rowsShown, pathname, columns]);

  // J and K move the split pane's article along the list: keep its row in view.
  useEffect(() => {
    if (!selectedId) return;
    const index = indexOfArticle(selectedId);
    if (index >= 0) virtualizerRef.current?.scrollToIndex(Math.floor(index / columns), { align: "auto" });
  }, [virtualizerRef, selectedId, columns, rowsShown]);
}
