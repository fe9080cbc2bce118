import { describe, expect, it } from "vitest";
import type { SearchResult } from "@/features/search";
import { opensDiscover, togglesPalette, type KeyLike } from "./frame-keys";
import { paletteAction } from "./choose";

const key = (k: string, mods: Partial<KeyLike> = {}): KeyLike => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe("frame keys", () => {
  it.each<[string, KeyLike, boolean, boolean]>([
    ["Ctrl+K", key("k", { ctrlKey: true }), true, false],
    ["Meta+K", key("k", { metaKey: true }), true, false],
    ["Ctrl+K with Caps Lock", key("K", { ctrlKey: true }), true, false],
    ["Ctrl+E", key("e", { ctrlKey: true }), false, true],
    ["Meta+E", key("e", { metaKey: true }), false, true],
    ["K alone (the reader's previous article)", key("k"), false, false],
    ["Ctrl+Shift+K", key("K", { ctrlKey: true, shiftKey: true }), false, false],
    ["Ctrl+Alt+E", key("e", { ctrlKey: true, altKey: true }), false, false],
  ])("%s", (_name, event, palette, discover) => {
    expect(togglesPalette(event)).toBe(palette);
    expect(opensDiscover(event)).toBe(discover);
  });
});

describe("paletteAction", () => {
  const article = { type: "article", data: { id: "a1" } } as SearchResult;
  const podcast = {
    type: "feed",
    data: { id: "p1", title: "Show", unread_count: 0, source_type: "podcast" },
  } as SearchResult;
  const saved = { type: "saved_search", data: { id: "q1", name: "Rust", query_data: {} } } as SearchResult;

  it.each<[string, SearchResult, boolean, object]>([
    [
      "an article opens on its own route outside the split layout",
      article,
      false,
      {
        kind: "navigate",
        href: "/articles/a1?surface=search",
      },
    ],
    ["an article is selected in the split pane", article, true, { kind: "select-article", result: article }],
    ["a podcast opens its show page either way", podcast, true, { kind: "navigate", href: "/podcasts/p1" }],
    ["a saved search is applied", saved, true, { kind: "apply", search: saved.data }],
  ])("%s", (_name, result, split, action) => {
    expect(paletteAction(result, split)).toEqual(action);
  });
});
