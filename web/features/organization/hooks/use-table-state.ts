"use client";

// The state every organization table keeps: its page, its search text (asked
// once typing pauses, starting again at page 1) and the rows selected on the
// page shown. Selection belongs to one page: paging or searching clears it.

import { useState } from "react";
import { useSettled } from "@/components/ui/picker";
import { clampPage } from "@/lib/paging";
import { SEARCH_DELAY_MS } from "../lib/tables";

export function useTableState(pageSize: number) {
  const [page, setPage] = useState(1);
  const [search, setSearch] = useState("");
  const settled = useSettled(search, SEARCH_DELAY_MS).trim();
  const [asked, setAsked] = useState(settled);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());

  if (settled !== asked) {
    setAsked(settled);
    setPage(1);
    setSelected(new Set());
  }

  const goTo = (next: number) => {
    setPage(Math.max(1, next));
    setSelected(new Set());
  };

  /** Moves to the last page when the page shown no longer exists (after deletions). */
  const followTotal = (total: number | undefined) => {
    const fitting = clampPage(page, total, pageSize);
    if (fitting !== page) goTo(fitting);
  };

  const toggle = (id: string) =>
    setSelected((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const toggleAll = (ids: string[]) =>
    setSelected((current) => (ids.length > 0 && ids.every((id) => current.has(id)) ? new Set() : new Set(ids)));

  return {
    page,
    goTo,
    followTotal,
    search,
    setSearch,
    settledSearch: settled,
    selected,
    toggle,
    toggleAll,
    clearSelection: () => setSelected(new Set()),
  };
}

export type TableState = ReturnType<typeof useTableState>;
