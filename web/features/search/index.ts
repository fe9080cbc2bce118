// What other areas may use of search: the three screens, the save control of
// the article search, and what the command palette shares with the global
// search (its tabs, results and how a saved search is applied).

export { SearchScreen, SearchTabList } from "./components/search-screen";
export { SavedSearchesScreen } from "./components/saved-searches-screen";
export { SearchListHeader } from "./components/search-list-header";
export { ResultContent } from "./components/result-content";
export { SearchState, EMPTY_TEXT, NO_RESULTS, failureText } from "./components/search-state";
export { useSearchResults, type SearchResults } from "./hooks/use-search-results";
export { useAppliedText } from "./hooks/use-applied-text";
export { SEARCH_TABS, tabById, type SearchTabId } from "./lib/tabs";
export { resultHref, resultKey, sectionsOf, type SearchResult } from "./lib/results";
export { openSavedSearch } from "./api/open-saved-search";
export type { SavedSearch } from "./lib/query-data";
