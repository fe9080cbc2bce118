import { describe, expect, it } from "vitest";
import { dropFromRecords, mapRecords } from "./record-cache";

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

describe("dropFromRecords", () => {
  const ids = new Set(["a"]);
  it.each([
    ["a list", [{ id: "a" }, { id: "b" }], [{ id: "b" }]],
    [
      "a page, lowering its total",
      { data: [{ id: "a" }, { id: "b" }], pagination: { total: 16, has_more: true } },
      { data: [{ id: "b" }], pagination: { total: 15, has_more: true } },
    ],
    ["a page without a total", { data: [{ id: "a" }] }, { data: [] }],
  ])("removes the matching records of %s", (_case, data, expected) => {
    expect(dropFromRecords(data, ids)).toEqual(expected);
  });

  it.each([
    ["no match", { data: [{ id: "b" }], pagination: { total: 1 } }],
    // The record's own answer (GET /subscriptions/a) is not a list to leave.
    ["a single record", { id: "a" }],
  ])("hands back %s unchanged", (_case, data) => {
    expect(dropFromRecords(data, ids)).toBe(data);
  });
});
