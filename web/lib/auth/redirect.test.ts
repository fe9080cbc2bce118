import { describe, expect, it } from "vitest";
import { isAuthRoute, sanitizeRedirect, signInAddressFor } from "./redirect";
import { socialErrorText } from "./social-errors";

const ORIGIN = "http://localhost:39871";

describe("sanitizeRedirect", () => {
  it.each([
    ["/inbox", "/inbox"],
    ["/feeds/42/read?view=compact#top", "/feeds/42/read?view=compact#top"],
    ["/", "/"],
    ["//evil.example/path", "/"],
    ["/\\evil.example", "/"],
    ["http://localhost:39871/saved/unread?x=1#y", "/saved/unread?x=1#y"],
    ["http://localhost:39871", "/"],
    ["http://127.0.0.1:39871/inbox", "/"],
    ["https://localhost:39871/inbox", "/"],
    ["https://evil.example/inbox", "/"],
    ["javascript:alert(1)", "/"],
    ["inbox", "/"],
    ["", "/"],
    [null, "/"],
    [undefined, "/"],
  ])("%j -> %j", (value, expected) => {
    expect(sanitizeRedirect(value, ORIGIN)).toBe(expected);
  });

  it("round-trips the guard's address through the query string", () => {
    const original = "/feeds/a b/read?x=1&y=2";
    const address = new URL(signInAddressFor(original), ORIGIN);
    expect(address.pathname).toBe("/sign-in");
    expect(sanitizeRedirect(address.searchParams.get("redirect_url"), ORIGIN)).toBe(original);
  });
});

describe("isAuthRoute", () => {
  it.each([
    ["/sign-in", true],
    ["/sign-up", true],
    ["/sso", true],
    ["/reset-password", true],
    ["/sign-in-help", false],
    ["/inbox", false],
    ["/", false],
  ])("%s -> %s", (path, expected) => {
    expect(isAuthRoute(path)).toBe(expected);
  });
});

describe("socialErrorText", () => {
  it.each([
    ["state_mismatch", "Your sign-in session expired. Please try again."],
    ["state_not_found", "Your sign-in session expired. Please try again."],
    ["no_code", "The sign-in was cancelled or didn't complete. Please try again."],
    ["unable_to_link_account", "Failed to link this account. Please try again."],
    ["toString", "Something went wrong during sign-in. Please try again."],
    ["something_new", "Something went wrong during sign-in. Please try again."],
    [null, "Something went wrong during sign-in. Please try again."],
  ])("%s", (code, text) => {
    expect(socialErrorText(code)).toBe(text);
  });
});
