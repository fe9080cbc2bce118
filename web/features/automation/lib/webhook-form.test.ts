import { describe, expect, it } from "vitest";
import { createBody, editDiff, formProblem, type WebhookFormValues } from "./webhook-form";

const stored = { url: "https://hooks.example.test/a", name: "Zap", events: ["article.new", "article.starred"] };
const form = (change: Partial<WebhookFormValues> = {}): WebhookFormValues => ({
  url: stored.url,
  name: stored.name,
  events: stored.events,
  ...change,
});

describe("webhook form", () => {
  it.each([
    [
      { url: " https://h.example.test/x ", name: "  ", events: ["article.new"] },
      { url: "https://h.example.test/x", events: ["article.new"] },
    ],
    [
      { url: "https://h.example.test/x", name: " Mine ", events: ["article.new"] },
      { url: "https://h.example.test/x", name: "Mine", events: ["article.new"] },
    ],
  ])("creates %j as %j (a blank name is left out)", (values, body) => {
    expect(createBody(values)).toEqual(body);
  });

  it.each([
    ["nothing changed", form(), {}],
    ["the same events in another order", form({ events: ["article.starred", "article.new"] }), {}],
    ["only spaces around the address", form({ url: ` ${stored.url} ` }), {}],
    ["the address", form({ url: "https://hooks.example.test/b" }), { url: "https://hooks.example.test/b" }],
    ["the name", form({ name: "Make" }), { name: "Make" }],
    ["the name cleared", form({ name: "" }), { name: null }],
    [
      "an event added",
      form({ events: [...stored.events, "episode.new"] }),
      { events: ["article.new", "article.starred", "episode.new"] },
    ],
    ["an event removed", form({ events: ["article.new"] }), { events: ["article.new"] }],
  ])("edit diff with %s", (_case, values, diff) => {
    expect(editDiff(stored, values)).toEqual(diff);
  });

  it("treats a stored blank name as no name", () => {
    expect(editDiff({ ...stored, name: "" }, form({ name: " " }))).toEqual({});
  });

  it.each([
    [form(), null],
    [form({ url: "" }), "Enter the endpoint URL"],
    [form({ url: "hooks.example.test" }), "Enter a valid URL"],
    [form({ url: "http://hooks.example.test/a" }), "The endpoint must use HTTPS"],
    [form({ url: "http://127.0.0.1:8080/in" }), null],
    [form({ name: "x".repeat(65) }), "The name is too long (at most 64 characters)"],
    [form({ events: [] }), "Choose at least one event"],
  ])("problem of %j", (values, problem) => {
    expect(formProblem(values)).toBe(problem);
  });
});
