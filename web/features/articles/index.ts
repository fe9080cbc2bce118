// What other areas may use of the article lists: the route screens, the
// article store (next/previous, the split pane's article), the pane slot,
// and the search filter that saved searches are recorded from and applied to.

export { InboxList, InboxTypeList, SearchList, SavedList, ScopedList } from "./components/list-routes";
export type { HeaderSlot, RenderPane } from "./components/article-list-screen";
export { PanePlaceholder } from "./components/pane-placeholder";
export { useArticleStore } from "./store/article-store";
export { markOpenedRead, changeItemsLocally } from "./api/item-actions";
export { fetchPage } from "./api/pages";
export { useFilterStore, filterOf } from "./store/filter-store";
export { EMPTY_FILTER, hasActiveFilter, type FilterOption, type FilterState } from "./lib/filter";
export { useSplitLayout } from "./hooks/use-split-layout";
export { refetchSubscriptions } from "./api/cache";
export { publicationTime, type TimeOptions } from "./lib/publication-time";
export { useNow } from "./hooks/use-now";
