import { describe, expect, it } from "vitest";
import { formatCount } from "./format-count";

describe("formatCount", () => {
  it.each([
    [0, "0"],
    [7, "7"],
    [999, "999"],
    [1000, "1k"],
    [1049, "1k"],
    [1050, "1.1k"],
    [1500, "1.5k"],
    [1960, "2k"],
    [12000, "12k"],
    [12345, "12.3k"],
    [999_999, "1000k"],
    [-4, "0"],
    [Number.NaN, "0"],
  ])("%s shows as %s", (count, shown) => {
    expect(formatCount(count)).toBe(shown);
  });
});
