import { describe, expect, it } from "vitest";
import { decideDeepLink, type DispatchState } from "./deep-links";

const WEB = ["https://tarvine.example"];
const NOW = 10_000_000;
const idle: DispatchState = { lastAuthLink: null, lastWebLink: null, authBusy: false, oauthStartedAt: null };
const AUTH = "tarvine://auth/callback?token=abc";

describe("decideDeepLink", () => {
  it.each([
    ["a live sign-in link", [AUTH], "live", idle, { kind: "auth", url: AUTH }],
    ["the same sign-in link again", [AUTH], "live", { ...idle, lastAuthLink: AUTH }, { kind: "none" }],
    ["a sign-in link while one is handled", [AUTH], "live", { ...idle, authBusy: true }, { kind: "none" }],
    ["a stored sign-in link without a started sign-in", [AUTH], "stored", idle, { kind: "none" }],
    [
      "a stored sign-in link within five minutes",
      [AUTH],
      "stored",
      { ...idle, oauthStartedAt: NOW - 299_999 },
      { kind: "auth", url: AUTH },
    ],
    [
      "a stored sign-in link five minutes late",
      [AUTH],
      "stored",
      { ...idle, oauthStartedAt: NOW - 300_000 },
      { kind: "none" },
    ],
    [
      "the first auth link of a batch",
      ["https://tarvine.example/inbox", AUTH],
      "live",
      idle,
      { kind: "auth", url: AUTH },
    ],
    [
      "a link to the service's web origin",
      ["https://tarvine.example/feeds/9?x=1#h"],
      "live",
      idle,
      { kind: "web", url: "https://tarvine.example/feeds/9?x=1#h", path: "/feeds/9?x=1" },
    ],
    ["a foreign link", ["https://elsewhere.example/inbox"], "live", idle, { kind: "none" }],
    ["a web link with a double slash", ["https://tarvine.example//evil.example/x"], "live", idle, { kind: "none" }],
    [
      "a stored web link seen before",
      ["https://tarvine.example/saved"],
      "stored",
      { ...idle, lastWebLink: "https://tarvine.example/saved" },
      { kind: "none" },
    ],
    [
      "a live web link seen before",
      ["https://tarvine.example/saved"],
      "live",
      { ...idle, lastWebLink: "https://tarvine.example/saved" },
      { kind: "web", url: "https://tarvine.example/saved", path: "/saved" },
    ],
    ["garbage", ["not a url", ""], "live", idle, { kind: "none" }],
    ["nothing", null, "stored", idle, { kind: "none" }],
  ] as const)("%s", (_label, urls, source, state, expected) => {
    expect(decideDeepLink(urls as string[] | null, source, state, WEB, NOW)).toEqual(expected);
  });
});
