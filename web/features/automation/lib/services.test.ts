import { describe, expect, it } from "vitest";
import { sendToChoice, sendToLabel, type LinkedIntegration } from "./services";

const link = (service: string, needs_reconnect = false): LinkedIntegration => ({ service, needs_reconnect });

describe("send to read-later", () => {
  it.each<[string, LinkedIntegration[], boolean, string, string[]]>([
    ["nothing linked", [], false, "Read Later", []],
    ["one service", [link("readwise")], false, "Send to Readwise", ["readwise"]],
    ["several services", [link("readwise"), link("raindrop")], false, "Send to…", ["readwise", "raindrop"]],
    [
      "one waiting for reconnection beside a usable one",
      [link("readwise", true), link("raindrop")],
      false,
      "Send to Raindrop",
      ["raindrop"],
    ],
    ["only links waiting for reconnection", [link("readwise", true), link("cubox", true)], false, "Relink", []],
    ["a newsletter with Instapaper and Raindrop only", [link("instapaper"), link("raindrop")], true, "Read Later", []],
    [
      "a newsletter with Readwise, Instapaper and Cubox",
      [link("readwise"), link("instapaper"), link("cubox")],
      true,
      "Send to…",
      ["readwise", "cubox"],
    ],
    ["a newsletter with Cubox and Raindrop", [link("cubox"), link("raindrop")], true, "Send to Cubox", ["cubox"]],
    ["a service the page does not know", [link("pocketbook")], false, "Read Later", []],
  ])("%s", (_case, linked, newsletter, label, offered) => {
    const choice = sendToChoice(linked, newsletter);
    expect(sendToLabel(choice)).toBe(label);
    const ids =
      choice.kind === "one" ? [choice.service.id] : choice.kind === "several" ? choice.services.map((s) => s.id) : [];
    expect(ids).toEqual(offered);
  });
});
