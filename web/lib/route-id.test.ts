import { describe, expect, it } from "vitest";
import { routeIdFromPathname } from "./route-id";

describe("routeIdFromPathname", () => {
  it.each([
    ["/feeds/42", "42"],
    ["/feeds/42/read", "42"],
    ["/feeds/42/", "42"],
    ["//feeds//42//read", "42"],
    ["/feeds/42?view=compact", "42"],
    ["/feeds/42#top", "42"],
    ["/feeds/caf%C3%A9", "café"],
    ["/feeds/a%2Fb/read", "a/b"],
    ["/feeds/9f1c-77ab", "9f1c-77ab"],
    ["/tags/__shell__x", "__shell__x"],
  ])("%s -> %s", (pathname, expected) => {
    expect(routeIdFromPathname(pathname)).toBe(expected);
  });

  it.each([
    [null],
    [undefined],
    [""],
    ["/"],
    ["/feeds"],
    ["/feeds/"],
    ["/feeds/__shell__"],
    ["/feeds/__shell__/read"],
    ["/feeds/%E0%A4%A"],
    ["/feeds/%zz"],
  ])("%s has no id", (pathname) => {
    expect(routeIdFromPathname(pathname)).toBeNull();
  });
});
