"use client";

// The footer of a paged table: "Showing a-b of n", the page number and the
// two page buttons. Pages count from 1.

import { ChevronLeft, ChevronRight } from "lucide-react";
import { pageCount, showingText } from "@/lib/paging";

const BUTTON =
  "inline-flex items-center rounded-lg border border-line bg-raised p-1.5 text-ink hover:bg-surface focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent disabled:cursor-not-allowed disabled:opacity-40";

export interface PagerProps {
  page: number;
  pageSize: number;
  total: number;
  /** Rows on the page shown; a full page, or what is left on the last one, when not given. */
  shown?: number;
  /** Names the navigation landmark, for screens with more than one pager. */
  label?: string;
  onPage(page: number): void;
}

export function Pager({ page, pageSize, total, shown, label = "Pages", onPage }: PagerProps) {
  const last = pageCount(total, pageSize);
  const rows = shown ?? Math.max(0, Math.min(pageSize, total - (page - 1) * pageSize));
  return (
    <nav aria-label={label} className="mt-3 flex flex-wrap items-center justify-between gap-3 text-sm text-muted">
      <span>{showingText(page, pageSize, rows, total)}</span>
      <div className="flex items-center gap-2">
        <button
          type="button"
          aria-label="Previous page"
          title="Previous page"
          className={BUTTON}
          disabled={page <= 1}
          onClick={() => onPage(page - 1)}
        >
          <ChevronLeft className="size-4" aria-hidden />
        </button>
        <span aria-current="page" aria-live="polite">{`Page ${page}`}</span>
        <button
          type="button"
          aria-label="Next page"
          title="Next page"
          className={BUTTON}
          disabled={page >= last}
          onClick={() => onPage(page + 1)}
        >
          <ChevronRight className="size-4" aria-hidden />
        </button>
      </div>
    </nav>
  );
}
