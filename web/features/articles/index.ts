// What other areas may use of the article lists: the route screens, the
// article store (next/previous, the split pane's article) and the pane slot.

export { InboxList, InboxTypeList, SearchList, SavedList, ScopedList } from "./components/list-routes";
export type { RenderPane } from "./components/article-list-screen";
export { PanePlaceholder } from "./components/pane-placeholder";
export { useArticleStore } from "./store/article-store";
export { markOpenedRead, changeItemsLocally } from "./api/item-actions";
export { PAGE_SIZE } from "./lib/list-route";
