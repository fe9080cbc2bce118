"use client";

// The article store: the loaded list shared by the list, the split pane and
// the reader's next/previous, plus selection mode and the pane's article.

import { create } from "zustand";
import type { Item, ItemPage } from "@/lib/api/records";
import { EMPTY_LIST, appendPage, patchItems, receiveFirstPage, type ArticleList } from "./article-list";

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
