// @vitest-environment jsdom
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Item } from "@/lib/api/records";
import type { ReaderList } from "../lib/reader-list";
import { useListMoves } from "./use-list-moves";

const navigation = vi.hoisted(() => ({ push: vi.fn() }));
vi.mock("next/navigation", () => ({ useRouter: () => ({ push: navigation.push }) }));
const toast = vi.hoisted(() => ({ error: vi.fn() }));
vi.mock("@/lib/toast", () => ({ toast }));

afterEach(() => {
  cleanup();
  navigation.push.mockReset();
  toast.error.mockReset();
  window.history.replaceState(null, "", "/");
});

// Read items: leaving one sends nothing, so only the move itself is under test.
const item = (id: string): Item => ({ id, title: id, is_read: true, is_saved: false }) as Item;

function list(
  ids: string[],
  more: { hasMore?: boolean; loadMore?: () => Promise<readonly string[]> } = {},
): ReaderList {
  return {
    ids,
    hasMore: more.hasMore ?? false,
    loadMore: vi.fn(more.loadMore ?? (() => Promise.resolve(ids))),
    item: (id) => (ids.includes(id) ? item(id) : undefined),
    changeItem: vi.fn(),
  };
}

async function moveFrom(id: string, from: ReaderList, direction: "next" | "previous", onSelect = vi.fn()) {
  const { result } = renderHook(() => useListMoves(item(id), from, onSelect));
  await act(() => result.current.move(direction));
  return onSelect;
}

describe("moving along the list", () => {
  it.each([
    ["next", "b", "c"],
    ["previous", "b", "a"],
    ["next", "c", null],
    ["previous", "a", null],
  ] as const)("moves %s from %s to %s within the loaded items", async (direction, from, to) => {
    const onSelect = await moveFrom(from, list(["a", "b", "c"]), direction);
    if (to) expect(onSelect).toHaveBeenCalledExactlyOnceWith(to);
    else expect(onSelect).not.toHaveBeenCalled();
  });

  it("loads the next page past the last loaded item", async () => {
    const from = list(["a", "b"], { hasMore: true, loadMore: () => Promise.resolve(["a", "b", "c", "d"]) });
    const onSelect = await moveFrom("b", from, "next");
    expect(from.loadMore).toHaveBeenCalledOnce();
    expect(onSelect).toHaveBeenCalledExactlyOnceWith("c");
  });

  it.each([
    ["the page fails", () => Promise.reject(new Error("offline"))],
    ["the page brings nothing after it", () => Promise.resolve(["a", "b"])],
  ])("says so and stays when %s", async (_case, loadMore) => {
    const onSelect = await moveFrom("b", list(["a", "b"], { hasMore: true, loadMore }), "next");
    expect(onSelect).not.toHaveBeenCalled();
    expect(toast.error).toHaveBeenCalledWith("Failed to load next article");
  });

  it("takes one move at a time while a page loads", async () => {
    const pages: ((ids: readonly string[]) => void)[] = [];
    const from = list(["a", "b"], { hasMore: true, loadMore: () => new Promise((resolve) => pages.push(resolve)) });
    const onSelect = vi.fn();
    const { result } = renderHook(() => useListMoves(item("b"), from, onSelect));
    let moves: Promise<void>[] = [];
    act(() => {
      moves = [result.current.move("next"), result.current.move("next")];
    });
    await act(async () => {
      for (const release of pages) release(["a", "b", "c"]);
      await Promise.all(moves);
    });
    expect(from.loadMore).toHaveBeenCalledOnce();
    expect(onSelect).toHaveBeenCalledExactlyOnceWith("c");
  });

  it("goes to the article's address, keeping the surface, without a pane to show it in", async () => {
    window.history.replaceState(null, "", "/articles/b?surface=saved");
    const { result } = renderHook(() => useListMoves(item("b"), list(["a", "b", "c"]), undefined));
    await act(() => result.current.move("next"));
    expect(navigation.push).toHaveBeenCalledExactlyOnceWith("/articles/c?surface=saved");
  });
});
