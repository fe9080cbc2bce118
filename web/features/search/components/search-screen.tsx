"use client";

// "/search": one field and the tabs; each tab asks the service for its own
// kind of result. The text and tab live in the address too, so coming back
// from a result shows the same search.

import { useEffect, useState } from "react";
import dynamic from "next/dynamic";
import { useRouter } from "next/navigation";
import { Tabs } from "radix-ui";
import { Search as SearchIcon } from "lucide-react";
import { usePageTitle } from "@/components/frame/page-title";
import { SEARCH_TABS, tabById, type SearchTabId } from "../lib/tabs";
import { useAppliedText } from "../hooks/use-applied-text";
import { useSearchResults } from "../hooks/use-search-results";
import { openSavedSearch } from "../api/open-saved-search";
import { BeforeSearch } from "./search-state";

// The results and what they are drawn with load from the screen's first render on, long before the
// first answer can come (the text has to be typed first); meanwhile the screen shows what it shows
// before any text.
const ResultList = dynamic(() => import("./result-list").then((m) => m.ResultList), {
  ssr: false,
  loading: BeforeSearch,
});

export function SearchTabList({ label = "Result kinds" }: { label?: string }) {
  return (
    <Tabs.List aria-label={label} className="flex gap-1 overflow-x-auto border-b border-line">
      {SEARCH_TABS.map((tab) => (
        <Tabs.Trigger
          key={tab.id}
          value={tab.id}
          className="-mb-px shrink-0 border-b-2 border-transparent px-3 pb-2 pt-1 text-sm text-muted hover:text-ink focus-visible:outline-2 focus-visible:outline-accent data-[state=active]:border-accent data-[state=active]:font-medium data-[state=active]:text-ink"
        >
          {tab.label}
        </Tabs.Trigger>
      ))}
    </Tabs.List>
  );
}

export function SearchScreen() {
  const router = useRouter();
  const [text, setText] = useState("");
  const [tabId, setTabId] = useState<SearchTabId>("all");
  const applied = useAppliedText(text);
  const tab = tabById(tabId);
  const search = useSearchResults(tab, applied);
  usePageTitle("Search");

  // The search the address names (back from a result), once.
  useEffect(() => {
    const params = new URLSearchParams(window.location.search);
    const q = params.get("q");
    if (q) setText(q);
    setTabId(tabById(params.get("tab")).id);
  }, []);
  useEffect(() => {
    const params = new URLSearchParams();
    if (applied.trim()) params.set("q", applied);
    if (tabId !== "all") params.set("tab", tabId);
    const query = params.toString();
    window.history.replaceState(window.history.state, "", query ? `/search?${query}` : "/search");
  }, [applied, tabId]);

  return (
    <div className="mx-auto flex w-full max-w-3xl flex-col gap-4 px-4 py-6 sm:px-8 sm:py-8">
      <h1 className="text-2xl font-semibold tracking-tight text-ink">Search</h1>
      <label className="relative block">
        <span className="sr-only">Search</span>
        <SearchIcon
          className="pointer-events-none absolute left-3 top-1/2 size-5 -translate-y-1/2 text-muted"
          aria-hidden
        />
        <input
          type="search"
          // The screen is where the user came to type.
          autoFocus
          value={text}
          onChange={(event) => setText(event.target.value)}
          placeholder="Start typing to search..."
          maxLength={500}
          className="block w-full rounded-xl border border-line bg-raised py-3 pl-11 pr-4 text-base text-ink placeholder:text-muted focus:border-accent focus:outline-none"
        />
      </label>
      <Tabs.Root value={tabId} onValueChange={(value) => setTabId(tabById(value).id)}>
        <SearchTabList />
        {SEARCH_TABS.map((entry) => (
          <Tabs.Content key={entry.id} value={entry.id} className="pt-3 focus-visible:outline-none">
            {entry.id === tabId && (
              <ResultList
                search={search}
                query={applied}
                grouped={tabId === "all"}
                onApply={(saved) => void openSavedSearch(saved, router)}
              />
            )}
          </Tabs.Content>
        ))}
      </Tabs.Root>
    </div>
  );
}
