import { describe, expect, it } from "vitest";
import { buildQuery, withQuery } from "./query";

describe("buildQuery", () => {
  it.each([
    [{ a: [1, 2], b: null }, "a=1&a=2"],
    [{ limit: 20, is_read: "unread", include_global: false }, "limit=20&is_read=unread&include_global=false"],
    [{ q: "a&b=c d" }, "q=a%26b%3Dc+d"],
    [{ ids: [] }, ""],
    [{ a: undefined, b: 0, c: "" }, "b=0&c="],
    [undefined, ""],
  ])("%j -> %j", (query, expected) => {
    expect(buildQuery(query as Parameters<typeof buildQuery>[0])).toBe(expected);
  });

  it("joins a query to a path that already has one", () => {
    expect(withQuery("/items?item_type=article", { limit: 5 })).toBe("/items?item_type=article&limit=5");
    expect(withQuery("/items", { limit: null })).toBe("/items");
  });
});
