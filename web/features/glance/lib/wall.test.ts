import { describe, expect, it } from "vitest";
import { columnCount, estimatedCardHeight, placeInColumns } from "./wall";

describe("columnCount", () => {
  it.each([
    [320, 1],
    [639, 1],
    [640, 2],
    [1023, 2],
    [1024, 3],
    [1599, 3],
    [1600, 4],
    [2560, 4],
  ])("a %i px window holds %i columns", (width, columns) => {
    expect(columnCount(width)).toBe(columns);
  });
});

describe("estimatedCardHeight", () => {
  it.each([
    ["text only", {}, 168],
    ["with a picture", { media_url: "https://example.test/a.png" }, 360],
    ["with a summary", { ai_summary: "Two lines." }, 208],
    ["with both", { media_url: "https://example.test/a.png", ai_summary: "Two lines." }, 400],
    ["empty fields count as absent", { media_url: "", ai_summary: null }, 168],
    ["a story without items", undefined, 168],
  ])("%s", (_name, lead, height) => {
    expect(estimatedCardHeight(lead)).toBe(height);
  });
});

describe("placeInColumns", () => {
  const byHeight = (entry: { id: string; h: number }) => entry.h;
  const ids = (columns: { id: string }[][]) => columns.map((column) => column.map((entry) => entry.id));

  it.each([
    {
      name: "a tall first story leaves the next two to the second column",
      heights: [400, 168, 168],
      columns: 2,
      placed: [["0"], ["1", "2"]],
    },
    {
      name: "equal heights fill left to right, the leftmost winning ties",
      heights: [168, 168, 168, 168, 168],
      columns: 3,
      placed: [["0", "3"], ["1", "4"], ["2"]],
    },
    {
      name: "a short column catches up before a taller one gets more",
      heights: [360, 168, 168, 208, 168],
      columns: 2,
      placed: [
        ["0", "4"],
        ["1", "2", "3"],
      ],
    },
    { name: "one column keeps the order", heights: [400, 168, 208], columns: 1, placed: [["0", "1", "2"]] },
    { name: "more columns than stories leaves some empty", heights: [168], columns: 4, placed: [["0"], [], [], []] },
    { name: "nothing to place", heights: [], columns: 3, placed: [[], [], []] },
  ])("$name", ({ heights, columns, placed }) => {
    const entries = heights.map((h, i) => ({ id: String(i), h }));
    expect(ids(placeInColumns(entries, columns, byHeight))).toEqual(placed);
  });

  it("treats a column count below one as one column", () => {
    expect(ids(placeInColumns([{ id: "a", h: 1 }], 0, byHeight))).toEqual([["a"]]);
  });
});
