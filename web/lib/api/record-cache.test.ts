import { describe, expect, it } from "vitest";
import { mapRecords } from "./record-cache";

const muted = (r: { id: string; is_active?: boolean }) => ({ ...r, is_active: false });

describe("mapRecords", () => {
  const ids = new Set(["a"]);
  it.each([
    ["a list", [{ id: "a" }, { id: "b" }], [{ id: "a", is_active: false }, { id: "b" }]],
    ["a page", { data: [{ id: "a" }], pagination: {} }, { data: [{ id: "a", is_active: false }], pagination: {} }],
    ["a single record", { id: "a" }, { id: "a", is_active: false }],
  ])("changes the matching records of %s", (_case, data, expected) => {
    expect(mapRecords(data, ids, muted)).toEqual(expected);
  });

  it.each([
    ["no match", [{ id: "b" }]],
    ["something else", { total: 3 }],
  ])("hands back %s unchanged", (_case, data) => {
    expect(mapRecords(data, ids, muted)).toBe(data);
  });
});
