import { describe, expect, it } from "vitest";
import { buildQuery } from "@/lib/api/query";
import { EMPTY_FILTER, type FilterState } from "./filter";
import {
  emptyType,
  listQuery,
  markAllBody,
  markAllOffered,
  surfaceOf,
  type LayoutFacts,
  type ListRoute,
} from "./list-route";

const magazine: LayoutFacts = { socialFeed: false, layout: "magazine", socialView: true };
const filtered: FilterState = {
  ...EMPTY_FILTER,
  q: "  rust ",
  include_global: true,
  include_body: true,
  is_saved: "true",
  folderOptions: [{ label: "Tech", value: "f1" }],
  tagOptions: [
    { label: "a", value: "t1" },
    { label: "b", value: "t2" },
  ],
  from_date: "2025-01-01",
};

describe("listQuery", () => {
  it.each<[string, ListRoute, FilterState, LayoutFacts, string]>([
    ["inbox", { kind: "inbox" }, EMPTY_FILTER, magazine, "item_type=article"],
    [
      "inbox of one type",
      { kind: "inbox", sourceType: "web" },
      EMPTY_FILTER,
      magazine,
      "source_types=web&item_type=article",
    ],
    [
      "social inbox asks for content",
      { kind: "inbox", sourceType: "social" },
      EMPTY_FILTER,
      magazine,
      "source_types=social&include_content=true&item_type=article",
    ],
    [
      "feed",
      { kind: "feed", id: "s1", readState: "all" },
      EMPTY_FILTER,
      magazine,
      "subscription_ids=s1&item_type=article",
    ],
    [
      "social feed",
      { kind: "feed", id: "s1", readState: "unread" },
      EMPTY_FILTER,
      { ...magazine, socialFeed: true },
      "subscription_ids=s1&is_read=unread&include_content=true&item_type=article",
    ],
    [
      "folder read",
      { kind: "folder", id: "f1", readState: "read" },
      EMPTY_FILTER,
      magazine,
      "folder_ids=f1&is_read=read&item_type=article",
    ],
    ["tag", { kind: "tag", id: "t1", readState: "all" }, EMPTY_FILTER, magazine, "tag_ids=t1&item_type=article"],
    [
      "saved unread",
      { kind: "saved", readState: "unread" },
      EMPTY_FILTER,
      magazine,
      "is_saved=true&is_read=unread&item_type=article",
    ],
    [
      "grid with the social view asks for content",
      { kind: "inbox" },
      EMPTY_FILTER,
      { ...magazine, layout: "grid" },
      "item_type=article&include_content=true",
    ],
    [
      "grid without the social view does not",
      { kind: "inbox" },
      EMPTY_FILTER,
      { ...magazine, layout: "grid", socialView: false },
      "item_type=article",
    ],
    ["a route with a base query ignores the filter", { kind: "inbox" }, filtered, magazine, "item_type=article"],
    [
      "search uses only the filter",
      { kind: "search" },
      filtered,
      magazine,
      "q=rust&include_global=true&include_body=true&is_saved=true&folder_ids=f1&tag_ids=t1&tag_ids=t2&from_date=2025-01-01&item_type=article",
    ],
    [
      "global and body need a text",
      { kind: "search" },
      { ...EMPTY_FILTER, q: " ", include_global: true, include_body: true, is_read: "unread" },
      magazine,
      "is_read=unread&item_type=article",
    ],
  ])("%s", (_case, route, filter, facts, expected) => {
    expect(buildQuery(listQuery(route, filter, facts))).toBe(expected);
  });
});

describe("emptyType and surfaceOf", () => {
  it.each<[ListRoute, string, string]>([
    [{ kind: "inbox" }, "all", "inbox"],
    [{ kind: "inbox", sourceType: "newsletter" }, "newsletter", "inbox"],
    [{ kind: "search" }, "search", "search"],
    [{ kind: "feed", id: "x", readState: "unread" }, "unread", "list"],
    [{ kind: "tag", id: "x", readState: "read" }, "read", "list"],
    [{ kind: "saved", readState: "all" }, "saved", "saved"],
    [{ kind: "saved", readState: "read" }, "saved-read", "saved"],
  ])("%j -> %s, %s", (route, empty, surface) => {
    expect(emptyType(route)).toBe(empty);
    expect(surfaceOf(route)).toBe(surface);
  });
});

describe("mark all", () => {
  // Which marks each view offers: [read, unread]. The search route's read
  // state lives in its filter, not in its address.
  it.each<[string, ListRoute, FilterState["is_read"], [boolean, boolean]]>([
    ["feed, all", { kind: "feed", id: "x", readState: "all" }, "all", [true, true]],
    ["feed, read", { kind: "feed", id: "x", readState: "read" }, "all", [false, true]],
    ["feed, unread", { kind: "feed", id: "x", readState: "unread" }, "all", [true, false]],
    ["saved, unread", { kind: "saved", readState: "unread" }, "all", [true, false]],
    ["inbox", { kind: "inbox" }, "all", [true, true]],
    ["search, All tab", { kind: "search" }, "all", [true, true]],
    ["search, Read tab", { kind: "search" }, "read", [false, true]],
    ["search, Unread tab", { kind: "search" }, "unread", [true, false]],
    ["a list route ignores a stale search tab", { kind: "feed", id: "x", readState: "all" }, "read", [true, true]],
  ])("%s", (_name, route, tab, [read, unread]) => {
    const filter = { ...EMPTY_FILTER, is_read: tab };
    expect(markAllOffered(route, filter, true)).toBe(read);
    expect(markAllOffered(route, filter, false)).toBe(unread);
  });

  it.each<[string, ListRoute, FilterState, boolean, Record<string, unknown>]>([
    ["inbox", { kind: "inbox" }, EMPTY_FILTER, true, { is_read: true, item_type: "article" }],
    [
      "inbox type",
      { kind: "inbox", sourceType: "social" },
      EMPTY_FILTER,
      true,
      { is_read: true, item_type: "article", source_types: ["social"] },
    ],
    [
      "feed",
      { kind: "feed", id: "s1", readState: "unread" },
      EMPTY_FILTER,
      true,
      { is_read: true, item_type: "article", subscription_ids: ["s1"] },
    ],
    [
      "folder, unread",
      { kind: "folder", id: "f1", readState: "all" },
      EMPTY_FILTER,
      false,
      { is_read: false, item_type: "article", folder_ids: ["f1"] },
    ],
    [
      "tag",
      { kind: "tag", id: "t1", readState: "all" },
      EMPTY_FILTER,
      true,
      { is_read: true, item_type: "article", tag_ids: ["t1"] },
    ],
    [
      "saved",
      { kind: "saved", readState: "all" },
      EMPTY_FILTER,
      true,
      { is_read: true, item_type: "article", is_saved: "true" },
    ],
    [
      "search with a filter sends the filter's fields",
      { kind: "search" },
      { ...filtered, is_read: "unread", include_global: true },
      true,
      {
        is_read: true,
        item_type: "article",
        is_read_filter: "unread",
        is_saved: "true",
        q: "rust",
        from_date: "2025-01-01",
        folder_ids: ["f1"],
        tag_ids: ["t1", "t2"],
      },
    ],
  ])("%s", (_case, route, filter, isRead, body) => {
    expect(markAllBody(route, filter, isRead)).toEqual(body);
  });
});
