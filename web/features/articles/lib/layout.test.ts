import { describe, expect, it } from "vitest";
import { chooseLayout, gridColumns, loadAheadRows } from "./layout";

describe("chooseLayout", () => {
  it.each([
    ["magazine", false, true, "magazine"],
    ["list", true, true, "social"],
    ["magazine", true, true, "social"],
    ["grid", true, true, "grid"],
    ["list", true, false, "list"],
  ] as const)("%s on a social route %s with the social view %s -> %s", (preferred, socialRoute, socialView, layout) => {
    expect(chooseLayout(preferred, socialRoute, socialView)).toBe(layout);
  });

  it("asks for the next page 6 rows ahead in list and social, 4 in magazine", () => {
    expect([loadAheadRows("list"), loadAheadRows("social"), loadAheadRows("magazine")]).toEqual([6, 6, 4]);
  });

  it("fits the grid's columns to the width", () => {
    expect([gridColumns(400), gridColumns(700), gridColumns(1200)]).toEqual([1, 2, 3]);
  });
});
