import { describe, expect, it } from "vitest";
import { PRIMARY_NAV, MANAGEMENT_NAV, isCurrentEntry, isSplitRoute, sidebarMode } from "./navigation";

const ENTRIES = [...PRIMARY_NAV, ...MANAGEMENT_NAV];
const current = (path: string) =>
  ENTRIES.filter((entry) => isCurrentEntry(entry.href, path)).map((entry) => entry.label);

describe("current navigation entry", () => {
  it.each([
    ["/", ["At a Glance"]],
    ["/inbox", ["Inbox"]],
    ["/inbox/web", ["Inbox"]],
    ["/inbox/", ["Inbox"]],
    ["/inboxes", []],
    ["/saved/unread", ["Saved"]],
    ["/podcasts/42", ["Podcasts"]],
    ["/organization/tags", ["Organization"]],
    ["/automation/api-keys", ["Automation"]],
    ["/feeds/3", []],
    ["/settings/account", []],
  ])("%s", (path, labels) => {
    expect(current(path)).toEqual(labels);
  });
});

describe("sidebarMode", () => {
  it.each([
    [700, false, "bottom-bar"],
    [767, true, "bottom-bar"],
    [768, false, "compact"],
    [1023, false, "compact"],
    [1024, false, "full"],
    [1100, true, "compact"],
    [1100, false, "full"],
    [1279, true, "compact"],
    [1280, true, "full"],
    [1440, true, "full"],
  ])("%i px, split %s", (width, split, mode) => {
    expect(sidebarMode(width, split)).toBe(mode);
  });

  it.each([
    ["/inbox/web", true],
    ["/feeds/7/read", true],
    ["/saved", true],
    ["/", false],
    ["/articles/4", false],
    ["/settings/preferences", false],
  ])("split route %s -> %s", (path, expected) => {
    expect(isSplitRoute(path)).toBe(expected);
  });
});
