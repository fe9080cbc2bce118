import { describe, expect, it } from "vitest";
import { markRanges, wordRanges, type Range } from "./highlight";
import { displayHost } from "./host";
import { nextPageStart, searchKey, tabById } from "./tabs";

const marked = (text: string, ranges: Range[]) =>
  markRanges(text, ranges)
    .map((piece) => (piece.marked ? `[${piece.text}]` : piece.text))
    .join("");

describe("markRanges", () => {
  it.each<[string, string, Range[], string]>([
    [
      "marks the ranges",
      "Rust in the kernel",
      [
        [0, 4],
        [12, 18],
      ],
      "[Rust] in the [kernel]",
    ],
    [
      "sorts and joins touching and overlapping ranges",
      "abcdef",
      [
        [3, 5],
        [0, 2],
        [1, 3],
      ],
      "[abcde]f",
    ],
    [
      "clips ranges past the end and drops empty ones",
      "short",
      [
        [3, 99],
        [2, 2],
        [-5, 1],
      ],
      "[s]ho[rt]",
    ],
    ["leaves text without ranges whole", "plain", [], "plain"],
    ["keeps an empty text as one piece", "", [[0, 3]], ""],
  ])("%s", (_case, text, ranges, expected) => {
    expect(marked(text, ranges)).toBe(expected);
  });

  it("never turns markup in the text into anything but text", () => {
    const pieces = markRanges("<img src=x onerror=alert(1)>", [[1, 4]]);
    expect(pieces.map((p) => p.text).join("")).toBe("<img src=x onerror=alert(1)>");
  });
});

describe("wordRanges", () => {
  it.each<[string, string, string, string]>([
    ["finds every word in any case", "Loopback Radio loops", "LOOP radio", "[Loop]back [Radio] [loop]s"],
    ["takes operators of a query language as plain words", "a.b (c) d*", "(c) d*", "a.b ([c]) [d]*"],
    ["finds words with accents", "Café society", "café", "[Café] society"],
    ["marks nothing for a query without words", "anything", " -- ", "anything"],
  ])("%s", (_case, text, query, expected) => {
    expect(marked(text, wordRanges(text, query))).toBe(expected);
  });
});

describe("displayHost", () => {
  it.each<[string | null, string | null]>([
    ["https://www.example.com/feed", "example.com"],
    ["http://blog.example.org", "blog.example.org"],
    ["www.example.net/path", "example.net"],
    ["https://www2.example.com", "www2.example.com"],
    ["https://news.www.example.com", "news.www.example.com"],
    ["not a url at all", null],
    ["", null],
    [null, null],
  ])("%s → %s", (website, host) => {
    expect(displayHost(website)).toBe(host);
  });
});

describe("searchKey", () => {
  it.each<[string, string, Parameters<typeof searchKey>[2], string | null]>([
    ["all", "rust", null, "/search?q=rust"],
    ["articles", "  rust  lang ", null, "/search/articles?q=rust+lang&limit=50"],
    ["podcasts", "radio", null, "/search/feeds?q=radio&limit=100&source_type=podcast"],
    ["feeds", "radio", { offset: 100 }, "/search/feeds?q=radio&limit=100&source_type=feed&offset=100"],
    ["articles", "rust", { cursor: "abc" }, "/search/articles?q=rust&limit=50&cursor=abc"],
    ["saved-searches", "a&b=c", null, "/search/saved-searches?q=a%26b%3Dc&limit=50"],
    ["tags", "   ", null, null],
    ["all", "", null, null],
  ])("%s %j", (tab, text, start, key) => {
    expect(searchKey(tabById(tab), text, start)).toBe(key);
  });

  it("falls back to All for an unknown tab", () => {
    expect(tabById("nonsense").id).toBe("all");
  });
});

describe("nextPageStart", () => {
  it.each<[string, object | undefined, number, ReturnType<typeof nextPageStart>]>([
    ["articles", { data: [], pagination: { has_more: true, next_cursor: "c2" } }, 50, { cursor: "c2" }],
    ["articles", { data: [], has_more: true, pagination: { next_cursor: null } }, 50, null],
    ["tags", { data: [], pagination: { has_more: true } }, 50, { offset: 50 }],
    ["tags", { data: [], pagination: { has_more: false } }, 50, null],
    // "All" has one page, whatever it says.
    ["all", { data: [], has_more: true }, 10, null],
    ["folders", undefined, 0, null],
  ])("%s after %j", (tab, answer, loaded, expected) => {
    expect(nextPageStart(tabById(tab), answer, loaded)).toEqual(expected);
  });
});
