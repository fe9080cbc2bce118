"use client";

// What the article search adds to its list's header: "Save" (a new saved
// search, or the applied one updated) and read-state tabs that work on the
// filter rather than on the address.

import { useState } from "react";
import { clsx } from "clsx";
import { BookmarkPlus } from "lucide-react";
import { useFilterStore, filterOf, hasActiveFilter, type FilterState, type HeaderSlot } from "@/features/articles";
import { Button } from "@/components/ui/button";
import { createSavedSearch, NAME_MAX_LENGTH, updateActiveSavedSearch } from "../api/saved-searches";
import { NameDialog } from "@/components/ui/name-dialog";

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
    await updateActiveSavedSearch();
    setUpdating(false);
  };
  return (
    <>
      <Button variant="secondary" className="px-3 py-1.5" onClick={() => void save()} disabled={updating}>
        <BookmarkPlus className="size-4" aria-hidden />
        Save
      </Button>
      <NameDialog
        open={naming}
        onOpenChange={setNaming}
        title="Save Search"
        description="Name this search to quickly revisit it later."
        label="Name"
        placeholder="Search name..."
        submit="Save"
        maxLength={NAME_MAX_LENGTH}
        name="saved-search-name"
        onSubmit={createSavedSearch}
      />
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
