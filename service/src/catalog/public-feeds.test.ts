import { describe, expect, it } from "vitest";
import { isPrivateAddress } from "./public-feeds.js";

describe("a feed address that is its follower's secret", () => {
  it.each([
    ["a newsletter's own address", "newsletter:3f9a0c1d2e4b5a6c", true],
    ["credentials before the host", "https://reader:hunter2@feeds.example.test/members.xml", true],
    ["a user name alone", "https://reader@feeds.example.test/members.xml", true],
    ["a token parameter", "https://example.test/feed?private_token=abc", true],
    ["a key parameter, any case", "https://example.test/feed.xml?API_KEY=abc", true],
    ["a signed address", "https://cdn.example.test/feed.xml?Signature=abc&Expires=1", true],
    ["no address at all", "not an address", true],
    ["a plain feed", "https://example.test/feed.xml", false],
    ["a format parameter", "https://example.test/?feed=rss2&format=xml", false],
    ["a news topic feed", "https://news.google.com/rss/search?q=harbour&hl=en-GB&gl=GB&ceid=GB:en", false],
  ])("%s", (_label, address, secret) => {
    expect(isPrivateAddress(address)).toBe(secret);
  });
});
