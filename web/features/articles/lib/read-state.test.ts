import { describe, expect, it } from "vitest";
import type { Item } from "@/lib/api/records";
import { invertDeltas, readableItems, unreadDeltas } from "./read-state";

const item = (id: string, feed: string | null, extra: Partial<Item> = {}): Item => ({
  id,
  item_type: "article",
  title: id,
  is_read: false,
  is_saved: false,
  feeds: feed ? [{ id: feed }, { id: "other" }] : [],
  ...extra,
});

const items = [
  item("a", "f1"),
  item("b", "f1"),
  item("c", "f2", { is_read: true }),
  item("d", "f3", { is_global: true }),
  item("e", null),
  item("f", "f2"),
];

describe("read changes", () => {
  it("marks only unread items of the library read", () => {
    expect(readableItems(items).map((i) => i.id)).toEqual(["a", "b", "e", "f"]);
  });

  it("lowers each item's first feed once, skipping read, global and feedless items", () => {
    expect(Object.fromEntries(unreadDeltas(items, true))).toEqual({ f1: -2, f2: -1 });
  });

  it("raises only the items that were read when marking unread", () => {
    expect(Object.fromEntries(unreadDeltas(items, false))).toEqual({ f2: 1 });
  });

  it("inverts deltas for a rollback", () => {
    expect(Object.fromEntries(invertDeltas(unreadDeltas(items, true)))).toEqual({ f1: 2, f2: 1 });
  });
});
