import { describe, expect, it } from "vitest";
import type { Folder, Subscription } from "@/lib/api/records";
import { feedMenu, folderMenu } from "./menu";

const labels = (entries: { label: string }[]) => entries.map((e) => e.label);
const feed = (extra: Partial<Subscription> = {}): Subscription => ({ id: "f", title: "F", unread_count: 0, ...extra });
const folder: Folder = { id: "d", name: "D", parent_id: null, unread_count: 0 };

describe("row menus", () => {
  it.each([
    [
      "an active web feed",
      feed(),
      [
        "Mark all as read",
        "Mark all as unread",
        "Rename",
        "Move to folder",
        "Mute feed",
        "Pin",
        "Enable alerts",
        "Unsubscribe",
      ],
    ],
    [
      "a muted, pinned podcast with alerts",
      feed({ source_type: "podcast", is_active: false, is_pinned: true, notify_on_new: true }),
      [
        "Mark all as played",
        "Mark all as unplayed",
        "Rename",
        "Move to folder",
        "Unmute feed",
        "Unpin",
        "Disable alerts",
        "Unsubscribe",
      ],
    ],
  ])("%s", (_case, subscription, expected) => {
    expect(labels(feedMenu(subscription))).toEqual(expected);
  });

  it("offers Add folder only above depth 2, and muting only for folders with feeds", () => {
    expect(labels(folderMenu(folder, 1, [feed()], { mutingFolder: false }))).toEqual([
      "Mark all as read",
      "Mark all as unread",
      "Add folder",
      "Rename",
      "Move to folder",
      "Mute all feeds",
      "Pin",
      "Delete",
    ]);
    const deep = labels(folderMenu({ ...folder, is_pinned: true }, 2, [], { mutingFolder: false }));
    expect(deep).not.toContain("Add folder");
    expect(deep).not.toContain("Mute all feeds");
    expect(deep).toContain("Unpin");
  });

  it("offers Unmute all when every feed is muted, disabled while a change runs", () => {
    const entries = folderMenu(folder, 0, [feed({ is_active: false })], { mutingFolder: true });
    expect(entries.find((e) => e.action === "unmute-all")).toMatchObject({ label: "Unmute all feeds", disabled: true });
  });
});
