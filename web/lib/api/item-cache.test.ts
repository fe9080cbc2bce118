import { describe, expect, it } from "vitest";
import type { Item } from "./records";
import { dropItems, itemInSubscriptions, itemOnlyIn, mapItems } from "./item-cache";

const item = (id: string, feed: string, is_read = false): Item => ({
  id,
  item_type: "article",
  title: id,
  is_read,
  is_saved: false,
  feeds: [{ id: feed }],
});

const inA = (i: Item) => itemInSubscriptions(i, new Set(["a"]));
const read = (i: Item) => ({ ...i, is_read: true });

describe("mapItems", () => {
  it("changes matching items in single items, pages and paged lists", () => {
    const single = item("1", "a");
    const page = { data: [item("1", "a"), item("2", "b")], pagination: { has_more: false, next_cursor: null } };
    const pages = [page, { data: [item("3", "a")], pagination: { has_more: false, next_cursor: null } }];
    expect((mapItems(single, inA, read) as Item).is_read).toBe(true);
    expect((mapItems(page, inA, read) as typeof page).data.map((i) => i.is_read)).toEqual([true, false]);
    const mapped = mapItems(pages, inA, read) as typeof pages;
    expect(mapped.flatMap((p) => p.data.map((i) => i.is_read))).toEqual([true, false, true]);
    expect(pages[0].data[0].is_read).toBe(false);
  });

  it.each([
    ["an answer without items", { subscriptions: [{ id: "a", unread_count: 3 }] }],
    ["a page whose items do not match", { data: [item("2", "b")] }],
    ["a text", "plain"],
  ])("hands back %s unchanged", (_case, data) => {
    expect(mapItems(data, inA, read)).toBe(data);
  });
});

describe("dropItems with itemOnlyIn", () => {
  const gone = (i: Item) => itemOnlyIn(i, new Set(["a"]));
  const shared: Item = { ...item("4", "a"), feeds: [{ id: "a" }, { id: "b" }] };

  it("takes the removed subscription's items out of pages and paged lists, keeping items another subscription holds", () => {
    const pages = [
      { data: [item("1", "a"), item("2", "b"), shared], pagination: { has_more: true, next_cursor: "x" } },
      { data: [item("3", "a")], pagination: { has_more: false, next_cursor: null } },
    ];
    const left = dropItems(pages, gone) as typeof pages;
    expect(left.map((p) => p.data.map((i) => i.id))).toEqual([["2", "4"], []]);
    expect(pages[0].data).toHaveLength(3);
  });

  it.each([
    ["the item's own answer", item("1", "a")],
    ["a list without its items", { data: [item("2", "b")] }],
    ["an item without feeds", { data: [{ ...item("5", "a"), feeds: [] }] }],
  ])("leaves %s as it is", (_case, data) => {
    expect(dropItems(data, gone)).toBe(data);
  });
});
