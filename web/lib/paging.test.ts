import { describe, expect, it } from "vitest";
import { clampPage, showingText } from "./paging";

describe("clampPage", () => {
  it.each([
    // The only row of the last page was deleted: 15 rows left are one page.
    ["last page emptied by a deletion", 2, 15, 1],
    ["a page that still has rows", 2, 16, 2],
    ["nothing left at all", 3, 0, 1],
    ["the total is not known yet", 4, undefined, 4],
    ["page numbers start at 1", 0, 40, 1],
  ])("%s", (_case, page, total, expected) => {
    expect(clampPage(page, total, 15)).toBe(expected);
  });
});

describe("showingText", () => {
  it.each([
    [1, 15, 40, "Showing 1-15 of 40"],
    [3, 10, 40, "Showing 31-40 of 40"],
    [1, 0, 0, "Showing 0 of 0"],
  ])("page %i with %i rows of %i", (page, shown, total, expected) => {
    expect(showingText(page, 15, shown, total)).toBe(expected);
  });
});
