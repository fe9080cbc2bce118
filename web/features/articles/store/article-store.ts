"use client";

// The article store: the loaded list shared by the list, the split pane and
// the reader's next/previous, plus selection mode and the pane's article.

import { create } from "zustand";
import { registerItemHolder } from "@/lib/api/item-cache";
import type { Item, ItemPage } from "@/lib/api/records";
import {
  EMPTY_LIST,
  appendPage,
  changeMatching,
  dropMatching,
  patchItems,
  receiveFirstPage,
  reinsertItems,
  restoreItems,
  type ArticleList,
} from "./article-list";

interface ArticleStore extends ArticleList {
  selectionMode: boolean;
  chosenIds: string[];
  /** The article the split layout's pane shows. */
  selectedArticleId: string | null;
  /** The address of the list the loaded pages belong to. */
  listPath: string | null;
  receiveFirstPage(query: string, page: ItemPage): void;
  /** Appends a further page and answers the items it added. */
  appendPage(query: string, page: ItemPage): Item[];
  setFlags(flags: Partial<Pick<ArticleList, "isLoadingMore" | "isNavigating" | "isRefreshing" | "canRetry">>): void;
  patchItems(ids: Iterable<string>, patch: (item: Item) => Item): void;
  setSelectionMode(on: boolean): void;
  toggleChosen(id: string): void;
  selectArticle(id: string | null): void;
  reset(): void;
}

export const useArticleStore = create<ArticleStore>((set, get) => ({
  ...EMPTY_LIST,
  selectionMode: false,
  chosenIds: [],
  selectedArticleId: null,
  listPath: null,
  receiveFirstPage: (query, page) => set((state) => receiveFirstPage(state, query, page)),
  appendPage: (query, page) => {
    const { state, added } = appendPage(get(), query, page);
    set(state);
    return added;
  },
  setFlags: (flags) => set(flags),
  patchItems: (ids, patch) => set((state) => patchItems(state, new Set(ids), patch)),
  setSelectionMode: (on) => set({ selectionMode: on, chosenIds: [] }),
  toggleChosen: (id) =>
    set((state) => ({
      chosenIds: state.chosenIds.includes(id) ? state.chosenIds.filter((x) => x !== id) : [...state.chosenIds, id],
    })),
  selectArticle: (id) => set({ selectedArticleId: id }),
  reset: () => set({ ...EMPTY_LIST, selectionMode: false, chosenIds: [], selectedArticleId: null, listPath: null }),
}));

// The loaded pages follow every change made to cached items, wherever it is
// made (the sidebar's mark all and unsubscribe, the reader, the podcasts), so
// the open list never shows rows the rest of the page has already changed.
registerItemHolder({
  update: (match, change) => {
    const { state, before } = changeMatching(useArticleStore.getState(), match, change);
    if (before.length === 0) return () => {};
    useArticleStore.setState(state);
    return () => useArticleStore.setState((current) => restoreItems(current, before));
  },
  drop: (match) => {
    const { state, removed } = dropMatching(useArticleStore.getState(), match);
    if (removed.length === 0) return () => {};
    useArticleStore.setState(state);
    return () => useArticleStore.setState((current) => reinsertItems(current, removed));
  },
});
