// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { Item } from "@/lib/api/records";
import { useReadStateTab, type ReadStateTab } from "@/lib/stores/persisted";
import { ReaderHeader } from "./reader-chrome";

afterEach(() => {
  cleanup();
  useReadStateTab.getState().setTab("all");
});

const item = {
  id: "a1",
  title: "A title",
  feeds: [{ id: "f1", title: "Pantry Notes" }],
  tags: [{ id: "t1", name: "Recipes" }],
  published_at: null,
} as unknown as Item;

function renderHeader(readingTime: string | null = null) {
  render(
    <ReaderHeader item={item} title="A title" time="" readingTime={readingTime} translate={null} narrate={null} />,
  );
}

describe("the reader's header", () => {
  it.each<[ReadStateTab, string, string]>([
    ["all", "/tags/t1", "/feeds/f1"],
    ["unread", "/tags/t1/unread", "/feeds/f1/unread"],
    ["read", "/tags/t1/read", "/feeds/f1/read"],
  ])("on the %s tab, tag chips and the feed link open that tab", (tab, tagHref, feedHref) => {
    useReadStateTab.getState().setTab(tab);
    renderHeader();
    expect(screen.getByRole("link", { name: "Recipes" }).getAttribute("href")).toBe(tagHref);
    expect(screen.getByRole("link", { name: "Pantry Notes" }).getAttribute("href")).toBe(feedHref);
  });

  it("shows the reading time only when given", () => {
    renderHeader("3 min read");
    expect(screen.getByText("3 min read")).toBeTruthy();
    cleanup();
    renderHeader(null);
    expect(screen.queryByText(/min read/)).toBeNull();
  });
});
