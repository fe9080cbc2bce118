// @vitest-environment jsdom
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Item, ItemPage } from "@/lib/api/records";
import { fetchPage } from "../api/pages";
import { FAILED_TEXT, RETRY_DELAY_MS } from "../lib/paging";
import { useArticleStore } from "../store/article-store";
import { useListPaging } from "./use-list-paging";

vi.mock("../api/pages", () => ({ PAGE_SIZE: 2, fetchPage: vi.fn() }));
const toast = vi.hoisted(() => ({ error: vi.fn(), dismiss: vi.fn() }));
vi.mock("@/lib/toast", () => ({ toast }));
vi.mock("../api/cache", () => ({ reloadSidebar: vi.fn(), refetchItemLists: vi.fn() }));
vi.mock("../api/item-actions", () => ({ markReadOnScroll: vi.fn() }));

const QUERY = { view: "inbox" };
const QUERY_TEXT = JSON.stringify(QUERY);
const item = (id: string): Item => ({ id, title: id, is_read: false, is_saved: false }) as Item;
const page = (ids: string[], next: string | null): ItemPage => ({
  data: ids.map(item),
  pagination: { next_cursor: next, has_more: next !== null },
});

beforeEach(() => {
  vi.useFakeTimers();
  useArticleStore.getState().reset();
  useArticleStore.getState().receiveFirstPage(QUERY_TEXT, page(["a", "b"], "c1"));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.mocked(fetchPage).mockReset();
  toast.error.mockReset();
});

function paging() {
  return renderHook(() => useListPaging({ query: QUERY, queryText: QUERY_TEXT, key: null, readOnScroll: false }));
}

const loadedIds = () => useArticleStore.getState().allArticles.map((it) => it.id);

describe("paging a list", () => {
  it("appends the next page from the cursor it was given", async () => {
    vi.mocked(fetchPage).mockResolvedValueOnce(page(["c", "d"], null));
    const { result } = paging();
    await act(() => result.current.loadMore());
    expect(fetchPage).toHaveBeenCalledExactlyOnceWith(QUERY, "c1");
    expect(loadedIds()).toEqual(["a", "b", "c", "d"]);
    expect(useArticleStore.getState().hasMore).toBe(false);
  });

  it("tries once more quietly, then offers a retry that loads the page", async () => {
    vi.mocked(fetchPage).mockRejectedValue(new Error("offline"));
    const { result } = paging();
    let load: Promise<void> = Promise.resolve();
    act(() => {
      load = result.current.loadMore();
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(result.current.retrying).toBe(true);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(RETRY_DELAY_MS);
      await load;
    });
    expect(fetchPage).toHaveBeenCalledTimes(2);
    expect(result.current.retrying).toBe(false);
    expect(useArticleStore.getState().canRetry).toBe(true);
    expect(toast.error).toHaveBeenCalledWith(FAILED_TEXT, expect.objectContaining({ id: "load-more-failed" }));

    // While a retry is on offer, nearing the end asks for nothing.
    await act(() => result.current.loadMore());
    expect(fetchPage).toHaveBeenCalledTimes(2);

    vi.mocked(fetchPage).mockResolvedValueOnce(page(["c"], null));
    const onRetry = toast.error.mock.calls[0][1].action.onClick as () => void;
    await act(async () => {
      onRetry();
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(loadedIds()).toEqual(["a", "b", "c"]);
    expect(useArticleStore.getState().canRetry).toBe(false);
  });

  it("leaves a list it no longer shows alone", async () => {
    const { result } = renderHook(() =>
      useListPaging({ query: { view: "saved" }, queryText: '{"view":"saved"}', key: null, readOnScroll: false }),
    );
    await act(() => result.current.loadMore());
    expect(fetchPage).not.toHaveBeenCalled();
  });
});
