import { describe, expect, it } from "vitest";
import { platformOf } from "./platform";

describe("platformOf", () => {
  it.each([
    ["https://www.youtube.com/@channel", "youtube"],
    ["https://m.youtube.com/", "youtube"],
    ["youtu.be", "youtube"],
    ["https://vimeo.com/user1", "vimeo"],
    ["https://t.me/s/channel", "telegram"],
    ["https://mastodon.social/@someone", "mastodon"],
    ["https://social.example.org/@someone", "mastodon"],
    ["https://social.example.org/@someone/123", null],
    ["https://bsky.app/profile/someone.bsky.social", "bluesky"],
    ["https://notyoutube.com/", null],
    ["https://example.org/youtube.com", null],
    ["::::", null],
    [null, null],
  ])("%s -> %s", (website, platform) => {
    expect(platformOf(website)).toBe(platform);
  });
});
