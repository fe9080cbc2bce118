import { describe, expect, it } from "vitest";
import type { Folder, Subscription } from "@/lib/api/records";
import { buildTree, flattenTree, type TreeNode } from "./tree";

const feed = (id: string, folder: string | null, unread: number, extra: Partial<Subscription> = {}): Subscription => ({
  id,
  title: id,
  folder_id: folder,
  unread_count: unread,
  ...extra,
});
const folder = (id: string, parent: string | null, extra: Partial<Folder> = {}): Folder => ({
  id,
  name: id,
  parent_id: parent,
  unread_count: 0,
  ...extra,
});

const recent = { sortOrder: "recent_first", hideMuted: false } as const;
const names = (nodes: TreeNode[]) => nodes.map((n) => n.name);

// news > world > europe > deep (four levels: the last is past the limit)
const folders = [
  folder("news", null),
  folder("world", "news"),
  folder("europe", "world"),
  folder("deep", "europe"),
  folder("orphan", "gone"),
  folder("shows", null),
];
const feeds = [
  feed("paper", "news", 3),
  feed("wire", "world", 10),
  feed("eu", "europe", 4),
  feed("abyss", "deep", 1),
  feed("cast", "news", 50, { source_type: "podcast" }),
  feed("talk", "shows", 8, { source_type: "podcast" }),
  feed("loose", null, 2),
  feed("lost", "no-such-folder", 5),
  feed("muted", null, 6, { is_active: false }),
  feed("loose-cast", null, 9, { source_type: "podcast" }),
];

describe("buildTree", () => {
  const tree = buildTree(folders, feeds, recent);
  const news = tree.find((n) => n.id === "news")!;
  const world = news.subfolders[0];
  const europe = world.subfolders[0];
  const uncategorized = tree.at(-1)!;

  it("totals include all descendants and never a podcast", () => {
    expect([news.unread_count, world.unread_count, europe.unread_count]).toEqual([18, 15, 5]);
    expect(tree.find((n) => n.id === "shows")!.unread_count).toBe(0);
    expect(uncategorized.unread_count).toBe(2 + 5 + 6);
  });

  it("shows three levels: a depth-2 folder keeps its feeds but no subfolders", () => {
    expect(europe.depth).toBe(2);
    expect(europe.feeds.map((f) => f.id)).toEqual(["eu"]);
    expect(europe.subfolders).toEqual([]);
  });

  it("treats a folder with a missing parent as top-level, and a feed in a missing folder as uncategorized", () => {
    expect(names(tree)).toEqual(["news", "orphan", "shows", "Uncategorized"]);
    expect(uncategorized).toMatchObject({ id: null, is_navigable: false, is_pinned: false });
    expect(uncategorized.feeds.map((f) => f.id)).toContain("lost");
  });

  it("navigates only to folders with a non-podcast feed", () => {
    expect(tree.map((n) => n.is_navigable)).toEqual([true, false, false, false]);
  });

  it("leaves out muted feeds when asked, and the uncategorized group when it is empty", () => {
    const hidden = buildTree(folders, feeds, { ...recent, hideMuted: true });
    expect(hidden.at(-1)!.feeds.map((f) => f.id)).not.toContain("muted");
    expect(
      names(
        buildTree(
          folders,
          feeds.filter((f) => f.folder_id === "news"),
          recent,
        ),
      ),
    ).not.toContain("Uncategorized");
  });
});

describe("sort orders", () => {
  const sorted = (order: "recent_first" | "alphabetical", list: Subscription[]) =>
    buildTree([], list, { sortOrder: order, hideMuted: false })[0].feeds.map((f) => f.id);
  const list = [
    feed("Delta", null, 0, { last_update: null }),
    feed("alpha", null, 0, { last_update: "2026-12-01T10:00:00Z" }),
    feed("Charlie", null, 0),
    feed("bravo", null, 0, { last_update: "2026-12-12T10:00:00Z" }),
    feed("echo", null, 0, { last_update: "2026-12-01T10:00:00Z", is_pinned: true }),
  ];

  it.each([
    ["recent_first", ["echo", "bravo", "alpha", "Charlie", "Delta"]],
    ["alphabetical", ["echo", "alpha", "bravo", "Charlie", "Delta"]],
  ] as const)("%s: pinned first, then %j", (order, expected) => {
    expect(sorted(order, list)).toEqual(expected);
  });

  it("orders folders pinned first, then by name ignoring case", () => {
    const tree = buildTree(
      [folder("zeta", null, { is_pinned: true }), folder("Beta", null), folder("alpha", null)],
      [],
      recent,
    );
    expect(names(tree)).toEqual(["zeta", "alpha", "Beta"]);
  });
});

describe("flattenTree", () => {
  const tree = buildTree(folders, feeds, recent);
  const keys = (expanded: string[]) => flattenTree(tree, new Set(expanded)).map((r) => `${r.key}@${r.depth}`);

  it("shows only folders while all are collapsed", () => {
    expect(keys([])).toEqual(["folder:news@0", "folder:orphan@0", "folder:shows@0", "folder:uncategorized@0"]);
  });

  it("puts subfolders before feeds, one level deeper, and hides what a collapsed parent holds", () => {
    expect(keys(["news", "world", "europe"]).slice(0, 7)).toEqual([
      "folder:news@0",
      "folder:world@1",
      "folder:europe@2",
      "feed:eu@3",
      "feed:wire@2",
      "feed:cast@1",
      "feed:paper@1",
    ]);
    expect(keys(["world"])).not.toContain("folder:europe@2");
  });
});
