"use client";

// The rows of a list that are on screen (and a few around them), placed by the virtualiser. The
// virtualiser renders at every scroll step: kept in this component, a step renders the rows alone,
// not the screen around them with its requests, stores and preferences.

import { useEffect, type ReactNode, type RefObject } from "react";
import { useVirtualizer, type Virtualizer } from "@tanstack/react-virtual";
import { listGeometry } from "../lib/list-geometry";

export type RowVirtualizer = Virtualizer<HTMLElement, Element>;

export function VirtualRows({
  scrollRef,
  count,
  estimateSize,
  rowKey,
  geometryKey,
  renderRow,
  onLastVisible,
  virtualizerRef,
}: {
  scrollRef: RefObject<HTMLElement | null>;
  count: number;
  estimateSize(index: number): number;
  rowKey(index: number): string | number;
  /** The list and its layout: the row sizes measured are kept under it for the next visit. */
  geometryKey: string;
  renderRow(index: number): ReactNode;
  /** The last row rendered, each time it changes (the screen asks for the next page from it). */
  onLastVisible(index: number): void;
  /** Filled with the virtualiser, for the screen's scrolling to an article. */
  virtualizerRef: RefObject<RowVirtualizer | null>;
}) {
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scrollRef.current,
    estimateSize,
    overscan: 4,
    getItemKey: rowKey,
    // Where this list's rows were measured when it was last shown, in the box lists last had: the
    // first render then places the rows for good, with no second render to correct their heights.
    initialRect: listGeometry.lastBox,
    initialMeasurementsCache: listGeometry.rowsOf(geometryKey),
  });
  useEffect(() => {
    virtualizerRef.current = virtualizer;
  }, [virtualizer, virtualizerRef]);
  useEffect(() => () => listGeometry.keepRows(geometryKey, virtualizer.takeSnapshot()), [geometryKey, virtualizer]);

  const rows = virtualizer.getVirtualItems();
  const lastVisible = rows.at(-1)?.index ?? -1;
  useEffect(() => onLastVisible(lastVisible), [lastVisible, onLastVisible]);

  return (
    <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
      {rows.map((row) => (
        <div
          key={row.key}
          data-index={row.index}
          ref={virtualizer.measureElement}
          className="absolute left-0 top-0 w-full"
          style={{ transform: `translateY(${row.start}px)` }}
        >
          {renderRow(row.index)}
        </div>
      ))}
    </div>
  );
}
