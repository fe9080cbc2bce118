import { describe, expect, it } from "vitest";
import { folderBulkActions, pageRequest, renamedTo, subscriptionBulkActions, subscriptionEndpoints } from "./tables";

describe("pageRequest", () => {
  it.each([
    [
      "first page of the list",
      1,
      "",
      { path: "/subscriptions", query: { all: true, source_type: "podcast", limit: 15, offset: 0 } },
    ],
    [
      "third page of the list",
      3,
      "",
      { path: "/subscriptions", query: { all: true, source_type: "podcast", limit: 15, offset: 30 } },
    ],
    [
      "blank search text lists",
      2,
      "   ",
      { path: "/subscriptions", query: { all: true, source_type: "podcast", limit: 15, offset: 15 } },
    ],
    // The search starts at the page it is on; the table resets it to 1 when the text changes.
    [
      "a search, trimmed",
      2,
      " tech ",
      { path: "/search/feeds", query: { q: "tech", limit: 15, offset: 15, source_type: "podcast" } },
    ],
  ])("%s", (_case, page, search, expected) => {
    expect(pageRequest(subscriptionEndpoints({ sourceType: "podcast" }), page, 15, search)).toEqual(expected);
  });

  it.each([
    ["", { path: "/subscriptions", query: { all: true, source_type: "feed", failing: true, limit: 15, offset: 0 } }],
    ["tech", { path: "/search/feeds", query: { q: "tech", limit: 15, offset: 0, source_type: "feed", failing: true } }],
  ])("asks for failing feeds only, searching %j", (search, expected) => {
    expect(pageRequest(subscriptionEndpoints({ sourceType: "feed" }, { failing: true }), 1, 15, search)).toEqual(
      expected,
    );
  });
});

describe("subscriptionBulkActions", () => {
  const active = { is_active: true, is_pinned: false, notify_on_new: false };
  const muted = { is_active: false, is_pinned: true, notify_on_new: true };
  it.each([
    ["nothing selected", [], []],
    // Unmute is not offered while every selected subscription is active.
    ["only active rows", [active, active], ["move", "mute", "pin", "alerts-on", "unsubscribe"]],
    ["only muted, pinned rows with alerts", [muted], ["move", "unmute", "unpin", "alerts-off", "unsubscribe"]],
    [
      "a mixed selection offers both directions",
      [active, muted],
      ["move", "mute", "unmute", "pin", "unpin", "alerts-on", "alerts-off", "unsubscribe"],
    ],
    // A record without the flag is active, unpinned and silent.
    ["fields left out by the service", [{}], ["move", "mute", "pin", "alerts-on", "unsubscribe"]],
  ])("%s", (_case, selected, expected) => {
    expect(subscriptionBulkActions(selected)).toEqual(expected);
  });
});

describe("folderBulkActions", () => {
  it.each([
    [[], []],
    [[{ is_pinned: true }], ["move", "unpin", "delete"]],
    [
      [{ is_pinned: false }, { is_pinned: true }],
      ["move", "pin", "unpin", "delete"],
    ],
  ])("%j offers %j", (selected, expected) => {
    expect(folderBulkActions(selected)).toEqual(expected);
  });
});

describe("renamedTo", () => {
  it.each([
    ["  Tech news  ", "Old", "Tech news"],
    ["   ", "Old", null],
    [" Old ", "Old", null],
  ])("%j renaming %j saves %j", (input, current, expected) => {
    expect(renamedTo(input, current)).toBe(expected);
  });
});
