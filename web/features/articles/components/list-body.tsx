"use client";

// What a list shows under its header: nothing until the preferences are
// known, placeholders while the first page or the rows' code is on its way,
// the empty state, or the rows in their scroller.

import type { ComponentProps, RefObject } from "react";
import type { EmptyText, Invitation } from "../lib/empty-states";
import { EmptyState, ListPlaceholders } from "./list-states";

type RowsCode = typeof import("./article-rows");
type ArticleRowsProps = ComponentProps<RowsCode["ArticleRows"]>;

export function ListBody({
  ready,
  showsThisQuery,
  failed,
  rowsCode,
  empty,
  invitation,
  scrollRef,
  rows,
}: {
  ready: boolean;
  /** The items on hand are this query's (else an earlier list's, or none yet). */
  showsThisQuery: boolean;
  /** The first page could not be loaded. */
  failed: boolean;
  /** The rows' code, once its chunk is here. */
  rowsCode: RowsCode | null;
  empty: EmptyText;
  invitation: Invitation | null;
  scrollRef: RefObject<HTMLDivElement | null>;
  rows: Omit<ArticleRowsProps, "scrollRef">;
}) {
  const { layout, columns } = rows;
  if (!ready) return <div className="flex-1" />;
  if (!showsThisQuery && !failed) return <ListPlaceholders layout={layout} columns={columns} />;
  if (rows.items.length === 0) return <EmptyState state={empty} invitation={invitation} />;
  // The items are here before their rows' code: the placeholder stays as it is until the code comes.
  if (!rowsCode) return <ListPlaceholders layout={layout} columns={columns} />;
  return (
    <section ref={scrollRef} aria-label="Articles" className="min-h-0 flex-1 overflow-y-auto" data-layout={layout}>
      <rowsCode.ArticleRows scrollRef={scrollRef} {...rows} />
    </section>
  );
}
