import { describe, expect, it } from "vitest";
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
  shouldLoadMore,
  type ArticleList,
} from "./article-list";

const item = (id: string, extra: Partial<Item> = {}): Item => ({
  id,
  item_type: "article",
  title: id,
  is_read: false,
  is_saved: false,
  feeds: [],
  ...extra,
});
const page = (ids: string[], has_more: boolean, next_cursor: string | null): ItemPage => ({
  data: ids.map((id) => item(id)),
  pagination: { has_more, next_cursor },
});
const ids = (state: ArticleList) => state.allArticles.map((i) => i.id);

describe("receiveFirstPage", () => {
  it("takes a new query's page as the whole list, without duplicate ids", () => {
    const state = receiveFirstPage(EMPTY_LIST, "q1", page(["a", "b", "a"], true, "c1"));
    expect(ids(state)).toEqual(["a", "b"]);
    expect(state).toMatchObject({ currentQuery: "q1", hasMore: true, currentCursor: "c1", isInitialized: true });
    const other = receiveFirstPage(state, "q2", page(["x"], false, null));
    expect(ids(other)).toEqual(["x"]);
    expect(other).toMatchObject({ currentQuery: "q2", hasMore: false, currentCursor: null });
  });

  it("keeps the loaded pages when the same query answers again", () => {
    let state = receiveFirstPage(EMPTY_LIST, "q", page(["a", "b"], true, "c1"));
    state = appendPage(state, "q", page(["c", "d"], false, null)).state;
    const again = receiveFirstPage(state, "q", page(["new", "a"], true, "c1"));
    expect(ids(again)).toEqual(["a", "b", "c", "d"]);
    // The end of the loaded pages is still the end.
    expect(again).toMatchObject({ hasMore: false, currentCursor: null });
  });

  it("takes the paging state over while only the first page is loaded", () => {
    const state = receiveFirstPage(EMPTY_LIST, "q", page(["a"], false, null));
    const again = receiveFirstPage(state, "q", page(["b", "a"], true, "c9"));
    expect(ids(again)).toEqual(["a"]);
    expect(again).toMatchObject({ hasMore: true, currentCursor: "c9" });
  });

  it("replaces the list during a refresh and ends the refresh", () => {
    let state = receiveFirstPage(EMPTY_LIST, "q", page(["a", "b"], true, "c1"));
    state = appendPage(state, "q", page(["c"], true, "c2")).state;
    const refreshed = receiveFirstPage(
      { ...state, isRefreshing: true, canRetry: true },
      "q",
      page(["z", "a"], true, "c1"),
    );
    expect(ids(refreshed)).toEqual(["z", "a"]);
    expect(refreshed).toMatchObject({ isRefreshing: false, canRetry: false, pagesAppended: 0 });
  });
});

describe("appendPage", () => {
  it("adds nothing from a page whose items are all loaded", () => {
    const state = receiveFirstPage(EMPTY_LIST, "q", page(["a", "b"], true, "c1"));
    const { state: next, added } = appendPage(state, "q", page(["b", "a"], true, "c2"));
    expect(added).toEqual([]);
    expect(next.allArticles).toBe(state.allArticles);
    expect(next.currentCursor).toBe("c2");
  });

  it("appends only new items, in order", () => {
    const state = receiveFirstPage(EMPTY_LIST, "q", page(["a", "b"], true, "c1"));
    const { state: next, added } = appendPage(state, "q", page(["b", "c", "d", "c"], false, null));
    expect(added.map((i) => i.id)).toEqual(["c", "d"]);
    expect(ids(next)).toEqual(["a", "b", "c", "d"]);
    expect(next.hasMore).toBe(false);
  });

  it("drops a page that belongs to a query no longer shown", () => {
    const state = receiveFirstPage(EMPTY_LIST, "q2", page(["a"], true, "c1"));
    expect(appendPage(state, "q1", page(["x"], false, null)).state).toBe(state);
  });
});

describe("shouldLoadMore", () => {
  const ready = receiveFirstPage(EMPTY_LIST, "q", page(["a"], true, "c1"));
  it.each<[string, ArticleList, boolean]>([
    ["more pages and a cursor", ready, true],
    ["no more pages", { ...ready, hasMore: false }, false],
    ["no cursor", { ...ready, currentCursor: null }, false],
    ["already loading", { ...ready, isLoadingMore: true }, false],
    ["stopped after two failures", { ...ready, canRetry: true }, false],
    ["not loaded yet", EMPTY_LIST, false],
  ])("%s", (_case, state, expected) => {
    expect(shouldLoadMore(state)).toBe(expected);
  });
});

describe("patchItems", () => {
  it("changes only the named items and keeps the state when nothing changes", () => {
    const state = receiveFirstPage(EMPTY_LIST, "q", page(["a", "b"], false, null));
    const read = patchItems(state, new Set(["b"]), (i) => (i.is_read ? i : { ...i, is_read: true }));
    expect(read.allArticles.map((i) => i.is_read)).toEqual([false, true]);
    expect(read.allArticles[0]).toBe(state.allArticles[0]);
    expect(patchItems(read, new Set(["b"]), (i) => (i.is_read ? i : { ...i, is_read: true }))).toBe(read);
  });
});

describe("changes made elsewhere on the page", () => {
  const loaded = receiveFirstPage(EMPTY_LIST, "q", page(["a", "b", "c", "d"], false, null));
  const inBorD = (i: Item) => i.id === "b" || i.id === "d";

  it("a change reports only the items it really changed, and restoring puts exactly those back", () => {
    const half = patchItems(loaded, new Set(["b"]), (i) => ({ ...i, is_read: true }));
    const { state, before } = changeMatching(half, inBorD, (i) => (i.is_read ? i : { ...i, is_read: true }));
    expect(before.map((i) => i.id)).toEqual(["d"]);
    expect(state.allArticles.map((i) => i.is_read)).toEqual([false, true, false, true]);
    expect(restoreItems(state, before).allArticles.map((i) => i.is_read)).toEqual([false, true, false, false]);
  });

  it("removed items go back to their places, without doubling one loaded again meanwhile", () => {
    const { state, removed } = dropMatching(loaded, inBorD);
    expect(ids(state)).toEqual(["a", "c"]);
    expect(ids(reinsertItems(state, removed))).toEqual(["a", "b", "c", "d"]);
    const reloaded = { ...state, allArticles: [...state.allArticles, item("d")] };
    expect(ids(reinsertItems(reloaded, removed))).toEqual(["a", "b", "c", "d"]);
    expect(dropMatching(loaded, () => false).state).toBe(loaded);
  });
});
