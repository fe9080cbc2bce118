import { describe, expect, it } from "vitest";
import { themeFromRecord } from "./record-theme";

describe("themeFromRecord", () => {
  it.each<[string, unknown, "light" | "dark" | "system", string | null]>([
    ["a record that disagrees with the local mirror wins", "dark", "light", "dark"],
    ["a record of system replaces an explicit mirror", "system", "dark", "system"],
    ["a record that agrees changes nothing", "light", "light", null],
    ["a record without a theme leaves the mirror", undefined, "dark", null],
    ["an unknown word leaves the mirror", "sepia", "dark", null],
    ["a theme of another type leaves the mirror", 1, "light", null],
  ])("%s", (_case, record, current, expected) => {
    expect(themeFromRecord(record, current)).toBe(expected);
  });
});
