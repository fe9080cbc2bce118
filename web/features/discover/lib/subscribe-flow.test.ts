import { describe, expect, it } from "vitest";
import { candidateOutcome, discoveryError, discoveryOutcome } from "./subscribe-flow";

const ADDRESS = "https://a-rather-long-blog-address.example/feeds/everything.xml";
const CUT = "https://a-rather-long-blog-address.examp";

describe("discoveryOutcome", () => {
  it.each([
    [
      { status: "subscribed", message: "Subscribed to X" },
      { kind: "done", message: `Subscribing to ${CUT}...` },
    ],
    [
      { status: "existing", message: "Already subscribed to X" },
      { kind: "done", message: "Already subscribed to X" },
    ],
    [
      { status: "moved", message: "X moved to folder" },
      { kind: "done", message: "X moved to folder" },
    ],
    [
      { status: "pending", message: "Working on it", feeds: [] },
      { kind: "pending", message: "Working on it" },
    ],
    [
      { status: "failed", message: "Client error '404'" },
      { kind: "failed", message: "Client error '404'" },
    ],
    [{ status: "failed" }, { kind: "failed", message: "No feeds found at this URL" }],
    [{ status: "surprise" }, { kind: "failed", message: "No feeds found at this URL" }],
    [null, { kind: "failed", message: "No feeds found at this URL" }],
  ])("%j", (answer, expected) => {
    expect(discoveryOutcome(ADDRESS, answer)).toMatchObject({ ...expected, address: ADDRESS });
  });

  it("offers the candidates of a pending answer, without ones that have no address", () => {
    const state = discoveryOutcome(ADDRESS, {
      status: "pending",
      message: "Found 2 feeds. Choose one to subscribe.",
      feeds: [
        { url: "https://x.example/atom", title: "Atom" },
        { url: "", title: "Broken" },
        { url: "https://x.example/json", title: null },
      ],
    });
    expect(state).toEqual({
      kind: "candidates",
      address: ADDRESS,
      message: "Found 2 feeds. Choose one to subscribe.",
      feeds: [
        { url: "https://x.example/atom", title: "Atom" },
        { url: "https://x.example/json", title: null },
      ],
    });
  });

  it("names a request error, or says discovery failed", () => {
    expect(discoveryError(ADDRESS, new Error("You are offline"))).toMatchObject({
      kind: "failed",
      message: "You are offline",
    });
    expect(discoveryError(ADDRESS, "boom")).toMatchObject({ kind: "failed", message: "Failed to discover feeds" });
  });
});

describe("candidateOutcome", () => {
  it.each([
    [
      { status: "failed", message: "not a feed" },
      { ok: false, message: "not a feed" },
    ],
    [{ status: "failed" }, { ok: false, message: "Failed to subscribe" }],
    [
      { status: "pending", message: "Still fetching" },
      { ok: true, message: "Still fetching" },
    ],
    [
      { status: "subscribed", message: "Subscribed to X" },
      { ok: true, message: `Subscribing to ${CUT}...` },
    ],
    // An answer without a known status is not taken for a subscription.
    [{ message: "Internal hiccup" }, { ok: false, message: "Internal hiccup" }],
    [{ status: "exploded" }, { ok: false, message: "Failed to subscribe" }],
    [null, { ok: false, message: "Failed to subscribe" }],
  ])("%j", (answer, expected) => {
    expect(candidateOutcome(ADDRESS, answer)).toEqual(expected);
  });
});
