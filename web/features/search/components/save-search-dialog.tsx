"use client";

// Naming a new saved search from the article search's filter.

import { NameDialog } from "@/components/ui/name-dialog";
import { createSavedSearch } from "../api/saved-searches";
import { NAME_MAX_LENGTH } from "../lib/query-data";

export function SaveSearchDialog({ open, onOpenChange }: { open: boolean; onOpenChange(open: boolean): void }) {
  return (
    <NameDialog
      open={open}
      onOpenChange={onOpenChange}
      title="Save Search"
      description="Name this search to quickly revisit it later."
      label="Name"
      placeholder="Search name..."
      submit="Save"
      maxLength={NAME_MAX_LENGTH}
      name="saved-search-name"
      onSubmit={createSavedSearch}
    />
  );
}
