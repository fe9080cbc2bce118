import { describe, expect, it } from "vitest";
import { formatUnreadCount } from "./unread-count";

describe("formatUnreadCount", () => {
  it.each([
    [0, "0"],
    [7, "7"],
    [999, "999"],
    [1000, "1k"],
    [1049, "1k"],
    [1050, "1.1k"],
    [1100, "1.1k"],
    [1500, "1.5k"],
    [12_000, "12k"],
    [12_345, "12.3k"],
    [999_949, "999.9k"],
    [-4, "0"],
    [Number.NaN, "0"],
  ])("%s -> %s", (count, text) => {
    expect(formatUnreadCount(count)).toBe(text);
  });
});
