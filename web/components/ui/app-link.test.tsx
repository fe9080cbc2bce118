// @vitest-environment jsdom
import { readdirSync } from "node:fs";
import path from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { AppLink } from "./app-link";
import { DYNAMIC_PAGES, STATIC_PAGES_BESIDE_DYNAMIC, dynamicPageOf, staysOnExportedPage } from "./app-link-route";

/** Every page of web/app as its address pattern: route groups dropped, "[param]" as "*". */
function exportedPages(): string[] {
  const pages: string[] = [];
  const walk = (dir: string, address: string[]) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      if (entry.isFile() && entry.name === "page.tsx") pages.push(address.join("/"));
      if (!entry.isDirectory()) continue;
      const name = entry.name;
      const part = /^\(.*\)$/.test(name) ? [] : [/^\[.*\]$/.test(name) ? "*" : name];
      walk(path.join(dir, name), [...address, ...part]);
    }
  };
  walk(path.resolve(import.meta.dirname, "../../app"), []);
  return pages;
}

describe("the table of dynamic pages", () => {
  const pages = exportedPages();

  it("names exactly the app's dynamic pages", () => {
    expect([...DYNAMIC_PAGES].sort()).toEqual(pages.filter((page) => page.includes("*")).sort());
  });

  it("names exactly the static pages that sit where a dynamic page's id would", () => {
    const beside = pages.filter((page) => {
      const segments = page.split("/");
      return (
        !page.includes("*") &&
        segments.length >= 2 &&
        pages.includes([segments[0], "*", ...segments.slice(2)].join("/"))
      );
    });
    expect([...STATIC_PAGES_BESIDE_DYNAMIC].sort()).toEqual(beside.sort());
  });
});

describe("staysOnExportedPage", () => {
  it.each([
    ["/feeds/1", "/feeds/2", true],
    ["/feeds/1/unread", "/feeds/2/unread", true],
    ["/feeds/1/", "/feeds/caf%C3%A9", true],
    ["/feeds/1", "/feeds/1", true],
    ["/inbox/articles", "/inbox/videos", true],
    ["/articles/a", "/articles/b", true],
    // Another page: the router loads its own payload.
    ["/feeds/1", "/feeds/2/unread", false],
    ["/feeds/1", "/folders/1", false],
    ["/feeds/1", "/saved", false],
    ["/saved", "/saved/read", false],
    ["/inbox/articles", "/inbox/search", false],
    ["/inbox/search", "/inbox/articles", false],
    ["/podcasts/7", "/podcasts/saved", false],
    ["/", "/feeds/1", false],
    ["/feeds", "/feeds/1", false],
    ["/feeds/1/read/more", "/feeds/2/read/more", false],
  ])("%s -> %s: %s", (from, to, expected) => {
    expect(staysOnExportedPage(from, to)).toBe(expected);
  });

  it("knows no page for addresses outside the app", () => {
    expect(dynamicPageOf("/nothing/here")).toBeNull();
    expect(dynamicPageOf("")).toBeNull();
  });
});

describe("AppLink", () => {
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    window.history.replaceState(null, "", "/");
  });

  function clickFrom(current: string, link: React.ReactElement, init: MouseEventInit = {}) {
    window.history.replaceState(null, "", current);
    const push = vi.spyOn(window.history, "pushState");
    const replace = vi.spyOn(window.history, "replaceState");
    render(link);
    // Whether the page kept the browser from following the link; then the
    // test keeps it (jsdom cannot load another document).
    let prevented = false;
    const stopBrowser = (event: Event) => {
      prevented = event.defaultPrevented;
      event.preventDefault();
    };
    window.addEventListener("click", stopBrowser);
    fireEvent(
      screen.getByRole("link"),
      new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ...init }),
    );
    window.removeEventListener("click", stopBrowser);
    return { push, replace, prevented };
  }

  it("moves to another id of the page on screen by changing the address only", () => {
    const { push, prevented } = clickFrom("/feeds/1", <AppLink href="/feeds/2?view=grid#top">Two</AppLink>);
    expect(prevented).toBe(true);
    expect(push).toHaveBeenCalledWith(null, "", "/feeds/2?view=grid#top");
  });

  it("replaces the entry when asked to", () => {
    const { push, replace } = clickFrom(
      "/tags/a/read",
      <AppLink href="/tags/b/read" replace>
        B
      </AppLink>,
    );
    expect(push).not.toHaveBeenCalled();
    expect(replace).toHaveBeenCalledWith(null, "", "/tags/b/read");
  });

  it.each([
    ["another page", "/feeds/1", <AppLink href="/folders/2">F</AppLink>, {}],
    ["a static page beside the dynamic one", "/inbox/articles", <AppLink href="/inbox/search">S</AppLink>, {}],
    ["a click for a new tab", "/feeds/1", <AppLink href="/feeds/2">T</AppLink>, { ctrlKey: true }],
    ["a middle click", "/feeds/1", <AppLink href="/feeds/2">M</AppLink>, { button: 1 }],
    [
      "a link into another window",
      "/feeds/1",
      <AppLink href="/feeds/2" target="_blank">
        W
      </AppLink>,
      {},
    ],
    ["another origin", "/feeds/1", <AppLink href="http://example.test/feeds/2">O</AppLink>, {}],
  ])("leaves %s to the router and the browser", (_what, current, link, init) => {
    const { push, prevented } = clickFrom(current, link, init);
    expect(push).not.toHaveBeenCalled();
    expect(prevented).toBe(false);
  });

  it("runs the link's own click handler first, and lets it cancel the move", () => {
    const own = vi.fn((event: React.MouseEvent) => event.preventDefault());
    const { push } = clickFrom(
      "/feeds/1",
      <AppLink href="/feeds/2" onClick={own}>
        Two
      </AppLink>,
    );
    expect(own).toHaveBeenCalledOnce();
    expect(push).not.toHaveBeenCalled();
  });
});
