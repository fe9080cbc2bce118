import { describe, expect, it } from "vitest";
import { feedIconUrl, feedInitials } from "./feed-icon";
import { relayKey } from "./image-relay";

describe("feedIconUrl", () => {
  it.each([
    [{ avatar_url: "https://cdn.example/a.png", website: "https://site.example/blog" }, "https://cdn.example/a.png"],
    [{ website: "https://site.example/blog/" }, "https://site.example/favicon.ico"],
    [{ website: "javascript:alert(1)" }, null],
    [{ website: "not a url" }, null],
    [{}, null],
  ])("%j is shown from %s", (feed, address) => {
    expect(feedIconUrl(feed, true)).toBe(address && `/_image/${relayKey(address)}`);
  });
});

describe("feedInitials", () => {
  it.each([
    ["The Verge", "TH"],
    ["  éclair daily", "ÉC"],
    ["42 Bytes", "42"],
    ["— !", "?"],
    [null, "?"],
  ])("%s gives %s", (title, initials) => {
    expect(feedInitials(title)).toBe(initials);
  });
});
