"use client";

// What the virtualiser needs to place a list's rows: each row's key and
// estimated height (the footer row after the items included), and the key
// under which it keeps the heights it measured.

import { useCallback, useRef } from "react";
import type { Item } from "@/lib/api/records";
import { ESTIMATED_ROW_HEIGHT, type ListLayout } from "../lib/layout";
import type { RowVirtualizer } from "../components/virtual-rows";

export function useRowGeometry(items: Item[], layout: ListLayout, columns: number, queryText: string) {
  const dataRows = Math.ceil(items.length / columns);
  const geometryKey = `${layout}:${columns}:${queryText}`;
  // The virtualiser lays out every loaded row again whenever the key function changes, so it
  // keeps its identity until the rows do: otherwise each scroll step costs all the pages loaded.
  const rowKey = useCallback(
    (index: number) => (index >= dataRows ? "footer" : (items[index * columns]?.id ?? index)),
    [items, dataRows, columns],
  );
  const virtualizerRef = useRef<RowVirtualizer | null>(null);
  const estimateSize = useCallback(
    (index: number) => (index >= dataRows ? 64 : ESTIMATED_ROW_HEIGHT[layout]),
    [dataRows, layout],
  );
  return { dataRows, geometryKey, rowKey, virtualizerRef, estimateSize };
}
