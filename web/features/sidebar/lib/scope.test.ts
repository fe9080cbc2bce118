import { describe, expect, it } from "vitest";
import type { Folder, Subscription } from "@/lib/api/records";
import { folderSubtree, moveTargets, subscriptionsInFolder } from "./scope";

const f = (id: string, parent: string | null): Folder => ({ id, name: id, parent_id: parent, unread_count: 0 });
const folders = Object.fromEntries(
  [f("a", null), f("a1", "a"), f("a2", "a1"), f("b", null), f("b1", "b"), f("c", null)].map((x) => [x.id, x]),
);
const s = (id: string, folder: string | null): Subscription => ({ id, title: id, folder_id: folder, unread_count: 0 });

describe("folder scope", () => {
  it("covers the whole subtree", () => {
    expect([...folderSubtree(folders, "a")].sort()).toEqual(["a", "a1", "a2"]);
    const subs = Object.fromEntries([s("x", "a2"), s("y", "b"), s("z", null)].map((x) => [x.id, x]));
    expect(subscriptionsInFolder(folders, subs, "a").map((x) => x.id)).toEqual(["x"]);
  });

  it.each([
    // a holds two levels below it: it can only stay at the top.
    ["a", []],
    // a1 holds one level: under a top-level folder only, never under itself or its child.
    ["a1", ["a", "b", "c"]],
    // a leaf may go under any folder of depth 0 or 1.
    ["c", ["a", "a1", "b", "b1"]],
  ])("%s may move under %j", (id, targets) => {
    expect(
      moveTargets(folders, id, 2)
        .map((x) => x.id)
        .sort(),
    ).toEqual(targets);
  });
});
