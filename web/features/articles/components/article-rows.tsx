"use client";

// What a list shows once its first page is here: the rows on screen in the chosen layout, placed by
// the virtualiser, and the paging footer under them. The screen loads this module in a chunk of its
// own, beside that first page (hooks/use-rows-code.ts).

import { memo, type ReactNode, type RefObject } from "react";
import type { Item } from "@/lib/api/records";
import type { ListLayout } from "../lib/layout";
import { RETRYING_TEXT } from "../lib/paging";
import { GridCard, ListRow, MagazineRow, SocialPost } from "./rows";
import { VirtualRows, type RowVirtualizer } from "./virtual-rows";
import type { RowProps } from "./item-parts";

// The virtualiser renders the rows again at every scroll step: rows whose props did not change
// are left alone, so a step costs only the rows that come into view.
const ROWS: Record<ListLayout, (props: RowProps) => ReactNode> = {
  list: memo(ListRow),
  magazine: memo(MagazineRow),
  grid: memo(GridCard),
  social: memo(SocialPost),
};

/** The paging state the footer under the last row shows. */
export interface FooterState {
  retrying: boolean;
  loading: boolean;
  canRetry: boolean;
  hasMore: boolean;
  historyCapped: boolean;
  onRetry(): void;
}

export function ArticleRows({
  scrollRef,
  layout,
  columns,
  items,
  footer,
  estimateSize,
  rowKey,
  geometryKey,
  onLastVisible,
  virtualizerRef,
  rowProps,
}: {
  scrollRef: RefObject<HTMLElement | null>;
  layout: ListLayout;
  columns: number;
  items: Item[];
  /** Shown as one more row after the items. */
  footer: FooterState;
  estimateSize(index: number): number;
  rowKey(index: number): string | number;
  geometryKey: string;
  onLastVisible(index: number): void;
  virtualizerRef: RefObject<RowVirtualizer | null>;
  rowProps(item: Item): RowProps;
}) {
  const Row = ROWS[layout];
  const dataRows = Math.ceil(items.length / columns);
  return (
    <VirtualRows
      scrollRef={scrollRef}
      count={dataRows + 1}
      estimateSize={estimateSize}
      rowKey={rowKey}
      geometryKey={geometryKey}
      onLastVisible={onLastVisible}
      virtualizerRef={virtualizerRef}
      renderRow={(index) =>
        index >= dataRows ? (
          <ListFooter {...footer} />
        ) : layout === "grid" ? (
          <div className="grid gap-4 px-4 pt-4" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
            {items.slice(index * columns, index * columns + columns).map((item) => (
              <Row key={item.id} {...rowProps(item)} />
            ))}
          </div>
        ) : (
          <Row {...rowProps(items[index])} />
        )
      }
    />
  );
}

function ListFooter({ retrying, loading, canRetry, hasMore, historyCapped, onRetry }: FooterState) {
  let content: ReactNode = null;
  if (retrying) content = RETRYING_TEXT;
  else if (canRetry)
    content = (
      <button
        type="button"
        onClick={onRetry}
        className="rounded-lg border border-line px-3 py-1.5 text-ink hover:bg-surface focus-visible:outline-2 focus-visible:outline-accent"
      >
        Retry
      </button>
    );
  else if (loading) content = "Loading more articles...";
  else if (!hasMore && historyCapped) content = "You’ve reached the oldest articles in this feed";
  return (
    <div role="status" className="flex h-16 items-center justify-center px-4 text-sm text-muted">
      {content}
    </div>
  );
}
