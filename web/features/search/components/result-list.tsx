"use client";

// A tab's results in the search screen: the states before and instead of
// results, sections for "All", a link (or, for a saved search, a button)
// per result, and "Show more".

import { Loader2, SearchX } from "lucide-react";
import { AppLink as Link } from "@/components/ui/app-link";
import { Button } from "@/components/ui/button";
import { resultHref, resultKey, sectionsOf, type SearchResult } from "../lib/results";
import type { SavedSearch } from "../lib/query-data";
import type { SearchResults } from "../hooks/use-search-results";
import { ResultContent } from "./result-content";
import { BeforeSearch, NO_RESULTS, SearchState, failureText } from "./search-state";

const ROW =
  "flex w-full items-center gap-3 rounded-lg px-3 py-2 text-left hover:bg-surface focus-visible:bg-surface focus-visible:outline-2 focus-visible:outline-accent";

function ResultRow({
  result,
  query,
  onApply,
}: {
  result: SearchResult;
  query: string;
  onApply(search: SavedSearch): void;
}) {
  const href = resultHref(result);
  if (result.type === "saved_search" || href === null) {
    return (
      <button type="button" className={ROW} onClick={() => onApply(result.data as SavedSearch)}>
        <ResultContent result={result} query={query} />
      </button>
    );
  }
  return (
    <Link href={href} className={ROW}>
      <ResultContent result={result} query={query} />
    </Link>
  );
}

function Rows({
  results,
  query,
  onApply,
}: {
  results: SearchResult[];
  query: string;
  onApply(search: SavedSearch): void;
}) {
  return (
    <ul className="flex flex-col gap-0.5">
      {results.map((result) => (
        <li key={resultKey(result)}>
          <ResultRow result={result} query={query} onApply={onApply} />
        </li>
      ))}
    </ul>
  );
}

export function ResultList({
  search,
  query,
  grouped,
  onApply,
}: {
  search: SearchResults;
  query: string;
  /** "All": results listed in sections by kind. */
  grouped: boolean;
  onApply(search: SavedSearch): void;
}) {
  if (!search.active) return <BeforeSearch />;
  if (search.error && search.results.length === 0) {
    return <SearchState icon={<SearchX className="size-8" aria-hidden />} title={failureText(search.error)} />;
  }
  if (search.results.length === 0) {
    if (search.loading)
      return <SearchState icon={<Loader2 className="size-8 animate-spin" aria-hidden />} title="Searching..." />;
    return <SearchState icon={<SearchX className="size-8" aria-hidden />} {...NO_RESULTS} />;
  }
  return (
    <div className="flex flex-col gap-4" aria-busy={search.loading || search.loadingMore}>
      {grouped ? (
        sectionsOf(search.results).map((section) => (
          <section key={section.title} aria-label={section.title}>
            <h2 className="px-3 pb-1 text-xs font-semibold uppercase tracking-wide text-muted">{section.title}</h2>
            <Rows results={section.results} query={query} onApply={onApply} />
          </section>
        ))
      ) : (
        <Rows results={search.results} query={query} onApply={onApply} />
      )}
      {search.hasMore && (
        <div className="flex justify-center">
          <Button variant="secondary" onClick={search.showMore} disabled={search.loadingMore}>
            {search.loadingMore && <Loader2 className="size-4 animate-spin" aria-hidden />}
            Show more
          </Button>
        </div>
      )}
    </div>
  );
}
