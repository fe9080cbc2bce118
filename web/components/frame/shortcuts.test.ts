// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { opensShortcuts } from "./shortcuts";

const key = (extra: Partial<Parameters<typeof opensShortcuts>[0]>) => ({
  key: "?",
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  target: document.body,
  ...extra,
});

describe("the ? key", () => {
  const field = document.createElement("input");
  const area = document.createElement("textarea");
  const editable = document.createElement("div");
  editable.setAttribute("contenteditable", "true");
  const inside = document.createElement("span");
  editable.append(inside);

  it.each([
    ["on the page", key({}), true],
    ["with Ctrl", key({ ctrlKey: true }), false],
    ["with Meta", key({ metaKey: true }), false],
    ["with Alt", key({ altKey: true }), false],
    ["in a text field", key({ target: field }), false],
    ["in a text area", key({ target: area }), false],
    ["inside an editable element", key({ target: inside }), false],
    ["another key", key({ key: "/" }), false],
  ])("%s: %s", (_case, event, opens) => {
    expect(opensShortcuts(event)).toBe(opens);
  });
});
