import { describe, expect, it } from "vitest";
import type { Item } from "@/lib/api/records";
import { dayLabel, itemsByDay } from "./days";

// Local times, so the calendar days are the test machine's own.
const NOW = new Date(2026, 2, 10, 15, 0);
const at = (day: number, hour: number) => new Date(2026, 2, day, hour, 0).toISOString();
const item = (id: string, published_at: string | null): Item =>
  ({ id, item_type: "article", title: id, is_read: false, is_saved: false, feeds: [], published_at }) as Item;

const shape = (groups: ReturnType<typeof itemsByDay>) => groups.map((g) => [g.label, g.items.map((i) => i.id)]);

describe("dayLabel", () => {
  it.each([
    [new Date(2026, 2, 10, 0, 1), "Today"],
    [new Date(2026, 2, 9, 23, 59), "Yesterday"],
    [new Date(2026, 2, 4, 12, 0), "Mar 4"],
    [new Date(2025, 11, 31, 12, 0), "Dec 31"],
  ])("%s reads %s", (day, label) => {
    expect(dayLabel(day, NOW)).toBe(label);
  });
});

describe("itemsByDay", () => {
  it.each([
    {
      name: "items of one day get no header, even an earlier day",
      items: [item("a", at(4, 18)), item("b", at(4, 9))],
      groups: [[null, ["a", "b"]]],
    },
    {
      name: "items across days start each day with its header",
      items: [item("a", at(10, 14)), item("b", at(10, 1)), item("c", at(9, 22)), item("d", at(4, 8))],
      groups: [
        ["Today", ["a", "b"]],
        ["Yesterday", ["c"]],
        ["Mar 4", ["d"]],
      ],
    },
    {
      name: "a day met again joins its first header instead of repeating it",
      items: [item("a", at(10, 14)), item("b", at(9, 22)), item("c", at(10, 2))],
      groups: [
        ["Today", ["a", "c"]],
        ["Yesterday", ["b"]],
      ],
    },
    {
      name: "an item without a readable time stays with the item before it",
      items: [item("x", "not a time"), item("a", at(10, 14)), item("y", null), item("b", at(9, 22))],
      groups: [
        ["Today", ["x", "a", "y"]],
        ["Yesterday", ["b"]],
      ],
    },
    { name: "no items, one empty group", items: [], groups: [[null, []]] },
  ])("$name", ({ items, groups }) => {
    expect(shape(itemsByDay(items, NOW))).toEqual(groups);
  });
});
