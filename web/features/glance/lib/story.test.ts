import { describe, expect, it } from "vitest";
import type { Item, ItemFeed } from "@/lib/api/records";
import { sourceLine, storySources, storyTitle, type GlanceStory } from "./story";

const feed = (id: string, title: string | null = `Feed ${id}`): ItemFeed => ({ id, title });
const item = (id: string, title: string | null, feeds: ItemFeed[]): Item =>
  ({ id, item_type: "article", title, is_read: false, is_saved: false, feeds }) as Item;
const story = (fields: Partial<GlanceStory>): GlanceStory => ({ cluster_key: "k", items: [], ...fields });

describe("storyTitle", () => {
  it.each([
    ["the label", story({ label: "Bridge reopens", items: [item("1", "Lead", [])] }), "Bridge reopens"],
    ["the lead item's title without a label", story({ label: null, items: [item("1", "Lead", [])] }), "Lead"],
    ["the lead item's title over a blank label", story({ label: "  ", items: [item("1", "Lead", [])] }), "Lead"],
    ["Story when neither is known", story({ items: [item("1", null, [])] }), "Story"],
    ["Story for a story without items", story({}), "Story"],
  ])("%s", (_name, input, title) => {
    expect(storyTitle(input)).toBe(title);
  });
});

describe("storySources", () => {
  it("lists each feed once, in the order first met across all items", () => {
    const sources = storySources(
      story({
        items: [item("1", "a", [feed("b")]), item("2", "b", [feed("a"), feed("b")]), item("3", "c", [feed("c")])],
      }),
    );
    expect(sources.map((s) => s.id)).toEqual(["b", "a", "c"]);
  });

  it("copes with items that name no feed", () => {
    const noFeeds = { ...item("1", "a", []), feeds: undefined } as unknown as Item;
    expect(storySources(story({ items: [noFeeds, item("2", "b", [feed("x")])] })).map((s) => s.id)).toEqual(["x"]);
  });
});

describe("sourceLine", () => {
  it.each([
    [[feed("a", "The Gazette"), feed("b")], "The Gazette"],
    [[feed("a", null), feed("b")], "Multiple sources"],
    [[], "Multiple sources"],
  ])("%j reads %s", (sources, line) => {
    expect(sourceLine(sources)).toBe(line);
  });
});
