import { describe, expect, it } from "vitest";
import {
  DEFAULT_PREFERENCES,
  changedFields,
  isChanged,
  readerFontSizeRem,
  readerLineHeight,
  readerSmallFontSizeRem,
  withDefaults,
} from "./preferences";

describe("isChanged", () => {
  const loaded = withDefaults({ ...DEFAULT_PREFERENCES, theme: "dark" });

  it("is false for the copy as loaded, true after an edit, false again after undoing it", () => {
    const copy = withDefaults(loaded);
    expect(isChanged(copy, loaded)).toBe(false);
    const edited = { ...copy, font_size: "xl" as const };
    expect(isChanged(edited, loaded)).toBe(true);
    expect(isChanged({ ...edited, font_size: loaded.font_size }, loaded)).toBe(false);
  });

  it.each([
    ["a boolean", { show_summaries: false }],
    ["a number", { playback_speed: 1.25 }],
    ["a null language", { language: null }],
  ])("notices %s", (_label, change) => {
    expect(isChanged({ ...loaded, ...change }, loaded)).toBe(true);
  });

  it("does not count fields the service left out as edits", () => {
    const partial = { theme: "light" as const };
    expect(isChanged(withDefaults(partial), withDefaults(partial))).toBe(false);
    expect(withDefaults(partial).font_size).toBe("m");
  });

  it("keeps fields it does not know, so a save sends them back", () => {
    const record = { ...DEFAULT_PREFERENCES, future_field: 3 } as never;
    expect((withDefaults(record) as unknown as Record<string, unknown>).future_field).toBe(3);
  });
});

describe("reader text", () => {
  it.each([
    ["xs", 0.875, 0.75],
    ["s", 1, 0.75],
    ["m", 1.125, 0.875],
    ["l", 1.25, 1],
    ["xl", 1.5, 1.125],
    [undefined, 1, 0.875],
    ["huge", 1, 0.875],
  ])("size %s", (size, body, small) => {
    expect(readerFontSizeRem(size)).toBe(body);
    expect(readerSmallFontSizeRem(size)).toBe(small);
  });

  it.each([
    ["compact", 1.25],
    ["normal", 1.5],
    ["comfortable", 1.625],
    [null, 1.5],
  ])("spacing %s", (spacing, height) => {
    expect(readerLineHeight(spacing)).toBe(height);
  });
});

describe("changedFields", () => {
  it("keeps only the fields that differ", () => {
    const edited = { ...DEFAULT_PREFERENCES, theme: "dark" as const, hide_muted: true };
    expect(changedFields(edited, DEFAULT_PREFERENCES)).toEqual({ theme: "dark", hide_muted: true });
    expect(changedFields(DEFAULT_PREFERENCES, DEFAULT_PREFERENCES)).toEqual({});
  });
});
