import { describe, expect, it } from "vitest";
import type { Folder, Subscription } from "@/lib/api/records";
import { buildTree, flattenTree } from "./tree";
import { treeKeyMove } from "./tree-keys";

// Rows: 0 News (open) · 1 World (closed, in News) · 2 Paper (feed in News) · 3 Uncategorized (closed)
const folders: Folder[] = [
  { id: "news", name: "News", parent_id: null, depth: 0 },
  { id: "world", name: "World", parent_id: "news", depth: 1 },
] as Folder[];
const feeds: Subscription[] = [
  { id: "paper", title: "Paper", folder_id: "news", unread_count: 1 },
  { id: "wire", title: "Wire", folder_id: "world", unread_count: 1 },
  { id: "loose", title: "Loose", folder_id: null, unread_count: 1 },
] as Subscription[];
const rows = flattenTree(buildTree(folders, feeds, { sortOrder: "alphabetical", hideMuted: false }), new Set(["news"]));

describe("treeKeyMove", () => {
  it("works on the rows it is meant for", () => {
    expect(rows.map((r) => (r.kind === "folder" ? r.node.name : r.feed.title))).toEqual([
      "News",
      "World",
      "Paper",
      "Uncategorized",
    ]);
  });

  it.each([
    ["Down moves to the next row", 0, "ArrowDown", { focus: 1 }],
    ["Down stops at the last row", 3, "ArrowDown", null],
    ["Up moves to the row above", 2, "ArrowUp", { focus: 1 }],
    ["Up stops at the first row", 0, "ArrowUp", null],
    ["Home goes to the first row", 2, "Home", { focus: 0 }],
    ["End goes to the last row", 0, "End", { focus: 3 }],
    ["Right opens a closed folder", 1, "ArrowRight", { toggle: 1 }],
    ["Right enters an open folder", 0, "ArrowRight", { focus: 1 }],
    ["Right does nothing on a feed", 2, "ArrowRight", null],
    ["Left closes an open folder", 0, "ArrowLeft", { toggle: 0 }],
    ["Left goes from a feed to its folder, past a sibling folder", 2, "ArrowLeft", { focus: 0 }],
    ["Left goes from a closed subfolder to its parent", 1, "ArrowLeft", { focus: 0 }],
    ["Left does nothing on a closed top-level folder", 3, "ArrowLeft", null],
    ["other keys are left alone", 0, "Enter", null],
  ])("%s", (_what, index, key, move) => {
    expect(treeKeyMove(rows, index, key)).toEqual(move);
  });

  it("does not enter an open folder that shows nothing below it", () => {
    const empty = flattenTree(
      buildTree([{ id: "e", name: "Empty", parent_id: null, depth: 0 } as Folder], [], {
        sortOrder: "alphabetical",
        hideMuted: false,
      }),
      new Set(["e"]),
    );
    expect(treeKeyMove(empty, 0, "ArrowRight")).toBeNull();
  });
});
