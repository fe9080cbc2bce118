"use client";

// What the article search adds to its list's header: "Save" (a new saved
// search, or the applied one updated) and read-state tabs that work on the
// filter rather than on the address.

import { useState } from "react";
import { clsx } from "clsx";
import { BookmarkPlus } from "lucide-react";
import { useFilterStore, filterOf, hasActiveFilter, type FilterState, type HeaderSlot } from "@/features/articles";
import { Button } from "@/components/ui/button";
import { lazyWhenOpen } from "@/components/ui/lazy-when-open";

// Saving is a rare step after a search: the naming dialog and the saved
// searches' requests load with the first press of "Save".
const SaveSearchDialog = lazyWhenOpen(() => import("./save-search-dialog").then((m) => m.SaveSearchDialog));

function SaveSearchButton() {
  const filterSet = useFilterStore((s) => hasActiveFilter(filterOf(s)));
  const activeId = useFilterStore((s) => s.activeSavedSearchId);
  const [naming, setNaming] = useState(false);
  const [updating, setUpdating] = useState(false);
  if (!filterSet) return null;
  const save = async () => {
    if (!activeId) {
      setNaming(true);
      return;
    }
    setUpdating(true);
    try {
      const { updateActiveSavedSearch } = await import("../api/saved-searches");
      await updateActiveSavedSearch();
    } finally {
      setUpdating(false);
    }
  };
  return (
    <>
      <Button variant="secondary" className="px-3 py-1.5" onClick={() => void save()} disabled={updating}>
        <BookmarkPlus className="size-4" aria-hidden />
        Save
      </Button>
      <SaveSearchDialog open={naming} onOpenChange={setNaming} />
    </>
  );
}

const READ_TABS: { value: FilterState["is_read"]; label: string }[] = [
  { value: "all", label: "All" },
  { value: "unread", label: "Unread" },
  { value: "read", label: "Read" },
];

function SearchReadTabs() {
  const current = useFilterStore((s) => s.is_read);
  return (
    <nav aria-label="Read state" className="-mb-px flex gap-1">
      {READ_TABS.map(({ value, label }) => (
        <button
          key={value}
          type="button"
          aria-pressed={current === value}
          onClick={() => useFilterStore.getState().apply({ is_read: value })}
          className={clsx(
            "-mb-px border-b-2 px-3 pb-2 text-sm focus-visible:outline-2 focus-visible:outline-accent",
            current === value ? "border-accent font-medium text-ink" : "border-transparent text-muted hover:text-ink",
          )}
        >
          {label}
        </button>
      ))}
    </nav>
  );
}

export const SearchListHeader: HeaderSlot = { actions: <SaveSearchButton />, tabs: <SearchReadTabs /> };
