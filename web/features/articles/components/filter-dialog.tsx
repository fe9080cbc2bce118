"use client";

// "Filter Articles": edits a copy of the filter state; "Apply" writes it and
// opens the search route, "Reset" clears it and returns to the inbox.

import { useState } from "react";
import { useRouter } from "next/navigation";
import { Button } from "@/components/ui/button";
import { Dialog } from "@/components/ui/dialog";
import { EMPTY_FILTER, type FilterState } from "../lib/filter";
import { filterOf, useFilterStore } from "../store/filter-store";
import { OptionPicker } from "./option-picker";

/** The folder, feed and tag pickers: what each searches and which filter field it fills. */
const PICKERS = [
  { field: "folderOptions", label: "Folder", placeholder: "All folders", path: "/search/folders", labelField: "name" },
  { field: "subscriptionOptions", label: "Feed", placeholder: "All feeds", path: "/search/feeds", labelField: "title" },
  { field: "tagOptions", label: "Tag", placeholder: "All tags", path: "/search/tags", labelField: "name" },
] as const;

const DATES = [
  { field: "from_date", label: "From" },
  { field: "to_date", label: "To" },
] as const;

const field =
  "block w-full rounded-lg border border-line bg-raised px-3 py-1.5 text-sm text-ink focus:border-accent focus:outline-none";

export function FilterDialog({ open, onOpenChange }: { open: boolean; onOpenChange(open: boolean): void }) {
  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title="Filter Articles"
      description="Apply filters to search through articles"
      closeButton={false}
    >
      {open && <FilterForm onDone={() => onOpenChange(false)} />}
    </Dialog>
  );
}

function FilterForm({ onDone }: { onDone(): void }) {
  const router = useRouter();
  const [draft, setDraft] = useState<FilterState>(() => filterOf(useFilterStore.getState()));
  const edit = (values: Partial<FilterState>) => setDraft((d) => ({ ...d, ...values }));
  const global = draft.include_global;

  return (
    <form
      className="flex flex-col gap-4"
      onSubmit={(event) => {
        event.preventDefault();
        // An applied saved search stays the active one, so "Save" updates it with the edits.
        useFilterStore.getState().apply({ ...draft, include_body: true });
        onDone();
        router.push("/inbox/search");
      }}
    >
      <label className="block text-sm">
        <span className="mb-1 block font-medium text-ink">Search</span>
        <input
          type="search"
          value={draft.q}
          placeholder="Search articles..."
          onChange={(e) => edit({ q: e.target.value })}
          className={field}
        />
      </label>
      <div className="flex items-center justify-between gap-3">
        <span id="filter-global-label" className="text-sm font-medium text-ink">
          Search beyond your library
        </span>
        <button
          type="button"
          role="switch"
          aria-checked={global}
          aria-labelledby="filter-global-label"
          onClick={() => edit({ include_global: !global })}
          className={`relative h-6 w-11 shrink-0 rounded-full transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent ${global ? "bg-accent" : "bg-line"}`}
        >
          <span
            className={`absolute top-0.5 size-5 rounded-full bg-white shadow transition-transform ${global ? "translate-x-5" : "translate-x-0.5"}`}
          />
        </button>
      </div>
      <label className="block text-sm">
        <span className="mb-1 block font-medium text-ink">Saved</span>
        <select
          value={draft.is_saved}
          onChange={(e) => edit({ is_saved: e.target.value as FilterState["is_saved"] })}
          className={field}
        >
          <option value="all">All articles</option>
          <option value="true">Saved only</option>
          <option value="false">Not saved</option>
        </select>
      </label>
      {PICKERS.map((picker) => (
        <OptionPicker
          key={picker.field}
          {...picker}
          value={draft[picker.field]}
          onChange={(options) => edit({ [picker.field]: options })}
          disabled={global}
        />
      ))}
      <div className="grid grid-cols-2 gap-3">
        {DATES.map(({ field: key, label }) => (
          <label key={key} className="block text-sm">
            <span className="mb-1 block font-medium text-ink">{label}</span>
            <input type="date" value={draft[key]} onChange={(e) => edit({ [key]: e.target.value })} className={field} />
          </label>
        ))}
      </div>
      <div className="mt-2 flex justify-end gap-2">
        <Button
          variant="secondary"
          onClick={() => {
            useFilterStore.getState().apply(EMPTY_FILTER);
            onDone();
            router.push("/inbox");
          }}
        >
          Reset
        </Button>
        <Button type="submit">Apply</Button>
      </div>
    </form>
  );
}
