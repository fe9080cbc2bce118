import { describe, expect, it } from "vitest";
import { isFeedAddress, shortAddress, withScheme } from "./address";

describe("isFeedAddress", () => {
  it.each([
    ["abc", false],
    ["a.b", false],
    ["a.bc", true],
    ["blog.example", true],
    ["  blog.example  ", true],
    ["http://x", true],
    ["HTTPS://x", true],
    ["blog example.com", false],
    ["example.", false],
    [".example", false],
    ["..", false],
    ["....", true],
    ["cooking", false],
    ["ftp:x", false],
  ])("%j → %s", (text, expected) => {
    expect(isFeedAddress(text)).toBe(expected);
  });
});

describe("withScheme", () => {
  it.each([
    ["blog.example/feed", "https://blog.example/feed"],
    [" http://blog.example ", "http://blog.example"],
    ["https://blog.example", "https://blog.example"],
  ])("%j → %s", (input, expected) => {
    expect(withScheme(input)).toBe(expected);
  });
});

it("cuts an address to its first 40 characters, counting characters rather than code units", () => {
  expect(shortAddress("https://example.com/" + "x".repeat(30))).toBe("https://example.com/" + "x".repeat(20));
  expect(shortAddress("🙂".repeat(41))).toBe("🙂".repeat(40));
});
