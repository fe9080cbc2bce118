// @vitest-environment jsdom
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { SWRConfig } from "swr";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Item } from "@/lib/api/records";
import { itemKey, useItem } from "./reader";

afterEach(cleanup);

const listCopy: Item = {
  id: "a1",
  item_type: "article",
  title: "Harbour reopens",
  summary: "Boats are back.",
  feeds: [],
  is_read: false,
  is_saved: false,
};
const fullRecord: Item = { ...listCopy, is_read: true, content: "<p>Boats are back after the storm, and more.</p>" };

/** The hook over a fresh cache whose fetcher answers when the test says so. */
function setup(cached?: Item) {
  let answer!: { resolve(item: Item): void; reject(error: Error): void };
  const fetcher = vi.fn(
    () =>
      new Promise<Item>((resolve, reject) => {
        answer = { resolve, reject };
      }),
  );
  const cache = new Map<string, unknown>();
  if (cached) cache.set(itemKey(cached.id), { data: cached });
  const wrapper = ({ children }: { children: ReactNode }) => (
    <SWRConfig value={{ provider: () => cache as never, fetcher, dedupingInterval: 0 }}>{children}</SWRConfig>
  );
  return { fetcher, answer: () => answer, wrapper };
}

describe("useItem", () => {
  it("shows the list's copy at once, then the fetched record, fetching once", async () => {
    const { fetcher, answer, wrapper } = setup();
    const { result } = renderHook(() => useItem("a1", listCopy), { wrapper });
    expect(result.current.data).toBe(listCopy);
    expect(result.current.partial).toBe(true);
    await waitFor(() => expect(fetcher).toHaveBeenCalledTimes(1));
    expect(fetcher).toHaveBeenCalledWith(itemKey("a1"));

    await act(async () => answer().resolve(fullRecord));
    await waitFor(() => expect(result.current.data).toEqual(fullRecord));
    expect(result.current.partial).toBe(false);
    expect(fetcher).toHaveBeenCalledTimes(1);
  });

  it("asks for the record at once, without waiting for a frame, while the list's copy shows", () => {
    const frame = vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0);
    try {
      const { fetcher, wrapper } = setup();
      const { result } = renderHook(() => useItem("a1", listCopy), { wrapper });
      expect(result.current.data).toBe(listCopy);
      expect(fetcher).toHaveBeenCalledTimes(1);
    } finally {
      frame.mockRestore();
    }
  });

  it("keeps the failure visible when the record cannot be fetched", async () => {
    const { fetcher, answer, wrapper } = setup();
    const { result } = renderHook(() => useItem("a1", listCopy), { wrapper });
    await waitFor(() => expect(fetcher).toHaveBeenCalled());
    await act(async () => answer().reject(Object.assign(new Error("gone"), { status: 404 })));
    await waitFor(() => expect(result.current.error).toBeDefined());
    // Still only the list's copy: the reader shows the error rather than a half article.
    expect(result.current.partial).toBe(true);
  });

  it.each([
    ["a cached full record wins over the list's copy", fullRecord, listCopy, fullRecord, false],
    ["without a list's copy nothing is shown before the answer", undefined, undefined, undefined, false],
  ])("%s", (_name, cached, copy, shown, partial) => {
    const { wrapper } = setup(cached);
    const { result } = renderHook(() => useItem("a1", copy), { wrapper });
    expect(result.current.data).toEqual(shown);
    expect(result.current.partial).toBe(partial);
  });
});
