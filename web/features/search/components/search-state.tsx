"use client";

// What a search shows instead of results: before any text, while the first answer is on its way,
// when nothing matched or the search failed.

import type { ReactNode } from "react";
import { Search as SearchIcon } from "lucide-react";

export const EMPTY_TEXT = { title: "What are you looking for?", body: "Find articles, feeds, and more" };
export const NO_RESULTS = { title: "No results found", body: "Try different keywords or clear your filters" };

/** The failure's own message, else a general one. */
export function failureText(error: unknown): string {
  return error instanceof Error && error.message ? error.message : "Search failed";
}

export function SearchState({ icon, title, body }: { icon: ReactNode; title: string; body?: string }) {
  return (
    <div className="flex flex-col items-center gap-2 px-6 py-16 text-center" role="status">
      <span className="text-muted">{icon}</span>
      <p className="text-base font-medium text-ink">{title}</p>
      {body && <p className="text-sm text-muted">{body}</p>}
    </div>
  );
}

/** Before any text: also what the search screen shows while its results' code loads. */
export function BeforeSearch() {
  return <SearchState icon={<SearchIcon className="size-8" aria-hidden />} {...EMPTY_TEXT} />;
}
