// @vitest-environment jsdom
import { cleanup, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { SWRConfig } from "swr";
import { afterEach, describe, expect, it, vi } from "vitest";
import { itemKey } from "../api/reader";
import { useArticleRoute } from "./use-article-route";

const navigation = vi.hoisted(() => ({ pathname: "/", replace: vi.fn() }));
vi.mock("next/navigation", () => ({
  usePathname: () => navigation.pathname,
  useRouter: () => ({ replace: navigation.replace }),
}));

afterEach(() => {
  cleanup();
  navigation.replace.mockReset();
});

function renderAt(pathname: string) {
  navigation.pathname = pathname;
  const fetcher = vi.fn(() => new Promise(() => {}));
  const wrapper = ({ children }: { children: ReactNode }) => (
    <SWRConfig value={{ provider: () => new Map(), fetcher, dedupingInterval: 0 }}>{children}</SWRConfig>
  );
  return { fetcher, ...renderHook(() => useArticleRoute(), { wrapper }) };
}

describe("useArticleRoute", () => {
  // The reader's code loads beside the item's request: the route itself must ask for the item.
  it("names the article and requests it before any reader is there", async () => {
    const { result, fetcher } = renderAt("/articles/a%201");
    expect(result.current).toBe("a 1");
    await waitFor(() => expect(fetcher).toHaveBeenCalledWith(itemKey("a 1")));
    expect(fetcher).toHaveBeenCalledTimes(1);
    expect(navigation.replace).not.toHaveBeenCalled();
  });

  it.each([
    ["/articles/read", "/inbox"],
    ["/articles/unread", "/inbox"],
    ["/articles/search", "/inbox/search"],
  ])("moves %s on to the list %s without requesting an item", async (pathname, list) => {
    const { result, fetcher } = renderAt(pathname);
    expect(result.current).toBeNull();
    await waitFor(() => expect(navigation.replace).toHaveBeenCalledWith(list));
    expect(fetcher).not.toHaveBeenCalled();
  });

  it("shows nothing and requests nothing under the exported placeholder address", async () => {
    const { result, fetcher } = renderAt("/articles/__shell__");
    expect(result.current).toBeNull();
    // Give a request the chance to start before saying none did.
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(fetcher).not.toHaveBeenCalled();
    expect(navigation.replace).not.toHaveBeenCalled();
  });
});
