import { describe, expect, it } from "vitest";
import type { VirtualItem } from "@tanstack/react-virtual";
import { ListGeometry } from "./list-geometry";

const rows = (...sizes: number[]): VirtualItem[] => {
  let start = 0;
  return sizes.map((size, index) => {
    const row = { index, key: `item-${index}`, start, size, end: start + size, lane: 0 };
    start += size;
    return row;
  });
};

describe("ListGeometry", () => {
  it("answers the rows kept for a list and nothing for a list never shown", () => {
    const geometry = new ListGeometry(2);
    geometry.keepRows("feed a", rows(120, 96));
    expect(geometry.rowsOf("feed a").map((row) => row.size)).toEqual([120, 96]);
    expect(geometry.rowsOf("feed b")).toEqual([]);
  });

  it.each([
    { name: "the least recently shown list goes first", shown: ["a", "b", "a", "c"], kept: ["a", "c"], gone: ["b"] },
    {
      name: "a list kept again replaces its rows, not adds a second entry",
      shown: ["a", "a", "b"],
      kept: ["a", "b"],
      gone: [],
    },
    { name: "beyond the limit only the newest stay", shown: ["a", "b", "c", "d"], kept: ["c", "d"], gone: ["a", "b"] },
  ])("$name", ({ shown, kept, gone }) => {
    const geometry = new ListGeometry(2);
    shown.forEach((list, i) => geometry.keepRows(list, rows(100 + i)));
    for (const list of kept) expect(geometry.rowsOf(list)).toHaveLength(1);
    for (const list of gone) expect(geometry.rowsOf(list)).toEqual([]);
    // The last keeping of a list wins.
    expect(geometry.rowsOf(shown.at(-1)!)[0].size).toBe(100 + shown.length - 1);
  });

  it("lets a list go when it is kept with no measured rows", () => {
    const geometry = new ListGeometry();
    geometry.keepRows("feed a", rows(120));
    geometry.keepRows("feed a", []);
    expect(geometry.rowsOf("feed a")).toEqual([]);
  });

  it("remembers the last box as a copy, not the caller's object", () => {
    const geometry = new ListGeometry();
    expect(geometry.lastBox).toEqual({ width: 0, height: 0 });
    const box = { width: 416, height: 700 };
    geometry.lastBox = box;
    box.height = 1;
    expect(geometry.lastBox).toEqual({ width: 416, height: 700 });
  });
});
