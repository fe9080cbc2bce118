import { describe, expect, it } from "vitest";
import { resultHref, resultsOf, sectionsOf, type SearchResult } from "./results";

const feed = (id: string, source_type = "feed") => ({ id, title: id, unread_count: 0, source_type });

describe("resultsOf", () => {
  it("keeps the known kinds of the All answer and drops the rest", () => {
    const answer = {
      data: [
        { type: "feed", data: feed("f1") },
        { type: "story", data: { id: "s1" } },
        { type: "tag", data: null },
        { type: "saved_search", data: { id: "q1", name: "Rust", query_data: {} } },
        "garbage",
      ],
    };
    expect(resultsOf("all", answer).map((r) => `${r.type}:${r.data.id}`)).toEqual(["feed:f1", "saved_search:q1"]);
  });

  it("types a tab's records by the tab and skips records without an id", () => {
    const results = resultsOf("podcasts", { data: [feed("p1", "podcast"), { title: "no id" }] });
    expect(results).toEqual([{ type: "feed", data: feed("p1", "podcast") }]);
  });

  it.each([undefined, {}, { data: "nope" }])("reads an answer without a list (%j) as no results", (answer) => {
    expect(resultsOf("tags", answer as { data?: unknown })).toEqual([]);
  });
});

describe("sectionsOf", () => {
  it("lists the kinds in a fixed order, podcasts apart from feeds, without empty sections", () => {
    const results = [
      { type: "saved_search", data: { id: "q1", name: "q", query_data: {} } },
      { type: "feed", data: feed("p1", "podcast") },
      { type: "feed", data: feed("f1") },
      { type: "article", data: { id: "a1" } },
    ] as SearchResult[];
    expect(sectionsOf(results).map((s) => [s.title, s.results.map((r) => r.data.id)])).toEqual([
      ["Articles", ["a1"]],
      ["Feeds", ["f1"]],
      ["Podcasts", ["p1"]],
      ["Saved Searches", ["q1"]],
    ]);
  });
});

describe("resultHref", () => {
  it.each<[SearchResult, string | null]>([
    [{ type: "article", data: { id: "a/1" } } as SearchResult, "/articles/a%2F1?surface=search"],
    [{ type: "feed", data: feed("f1") } as SearchResult, "/feeds/f1"],
    [{ type: "feed", data: feed("p1", "podcast") } as SearchResult, "/podcasts/p1"],
    [{ type: "feed", data: feed("n1", "newsletter") } as SearchResult, "/feeds/n1"],
    [{ type: "tag", data: { id: "t1", name: "x" } }, "/tags/t1"],
    [{ type: "folder", data: { id: "d1", name: "x", parent_id: null, unread_count: 0 } }, "/folders/d1"],
    [{ type: "saved_search", data: { id: "q1", name: "x", query_data: null } }, null],
  ])("%j", (result, href) => {
    expect(resultHref(result)).toBe(href);
  });
});
