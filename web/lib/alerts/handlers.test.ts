import { describe, expect, it } from "vitest";
import { opmlFileName, processAlertBatch, type AlertContext } from "./handlers";

function recorder() {
  const calls: string[] = [];
  const keys = [
    "/items?is_read=unread",
    "/items/9/tts",
    "/items/9/tts?target=de",
    "/items/9",
    "/opml?limit=20",
    "/opml/status/i1",
    "/playback-queue",
    "/webhooks",
    "/webhooks/w1",
    "/webhooks/w2",
    "/subscriptions/check",
    "/subscriptions?source_type=podcast&limit=50",
    "/folders?limit=50",
    "$inf$/items?item_type=episode&subscription_ids=s1",
    "/subscriptionsettings",
    "/subscriptions?all=true&limit=15&offset=0&source_type=feed",
  ];
  const ctx: AlertContext = {
    toast: {
      success: (m, o) => calls.push(`success:${m}${o?.action ? `[${o.action.label}]` : ""}`),
      error: (m, o) => calls.push(`error:${m}${o?.action ? `[${o.action.label}]` : ""}`),
      warning: (m, o) => calls.push(`warning:${m}${o?.action ? `[${o.action.label}]` : ""}`),
      info: (m) => calls.push(`info:${m}`),
    },
    revalidate: (match) => calls.push(`refetch:${keys.filter(match).join(",")}`),
    reloadSidebar: () => calls.push("sidebar"),
    navigate: (path) => calls.push(`go:${path}`),
    addUnread: (id, count, last) => calls.push(`unread:${id}+${count}@${last}`),
    setImportProgress: (id) => calls.push(`progress:${id}`),
    clearImportProgress: (id) => calls.push(`clear:${id}`),
    downloadOpml: (name, url) => calls.push(`download:${name}<-${url}`),
    now: () => new Date("2026-03-04T23:30:00-05:00"),
  };
  return { calls, ctx };
}

describe("processAlertBatch", () => {
  it.each([
    ["new_articles", { s1: { count: 3, last_update: "t1" } }, ["info:New content available", "unread:s1+3@t1"]],
    [
      "discovery_subscription_success",
      { feed_url: "https://x.example/feed" },
      [
        "success:Subscribed to https://x.example/feed",
        "sidebar",
        "refetch:/subscriptions/check,/subscriptions?source_type=podcast&limit=50,/folders?limit=50,/subscriptions?all=true&limit=15&offset=0&source_type=feed",
        "refetch:/items?is_read=unread,$inf$/items?item_type=episode&subscription_ids=s1",
      ],
    ],
    [
      "discovery_already_subscribed",
      { action: "moved" },
      [
        "success:Feed moved to folder",
        "sidebar",
        "refetch:/subscriptions/check,/subscriptions?source_type=podcast&limit=50,/folders?limit=50,/subscriptions?all=true&limit=15&offset=0&source_type=feed",
        "refetch:/items?is_read=unread,$inf$/items?item_type=episode&subscription_ids=s1",
      ],
    ],
    [
      "discovery_already_subscribed",
      { feed_title: "Blog", feed_url: "u" },
      ["info:Already subscribed to Blog", "sidebar"],
    ],
    ["discovery_no_feeds", {}, ["error:No feeds found at this URL"]],
    [
      "feed_moved",
      { subscription_id: "s1", title: "Blog", from: "http://old.example/rss", to: "https://new.example/rss" },
      [
        "info:Blog moved to https://new.example/rss. It is followed at its new address.",
        "sidebar",
        "refetch:/subscriptions?source_type=podcast&limit=50,/subscriptions?all=true&limit=15&offset=0&source_type=feed",
      ],
    ],
    ["discovery_subscription_failed", { message: "Timed out" }, ["error:Timed out"]],
    [
      "opml_export_complete",
      { download_url: "https://d.example/f" },
      ["download:feeds-2026-03-05.opml<-https://d.example/f"],
    ],
    [
      "opml_export_complete",
      { filename: "mine.opml", download_url: "https://d.example/f" },
      ["download:mine.opml<-https://d.example/f"],
    ],
    ["opml_export_failed", {}, ["error:OPML export failed"]],
    [
      "opml_import_complete",
      { import_id: "i1", imported_feeds: 5, failed_feeds: 0, duplicate_feeds: 2 },
      [
        "clear:i1",
        "refetch:/opml/status/i1",
        "success:Import complete: 5 feeds imported (2 duplicates skipped)[View]",
        "sidebar",
        "refetch:/subscriptions/check,/subscriptions?source_type=podcast&limit=50,/folders?limit=50,/subscriptions?all=true&limit=15&offset=0&source_type=feed",
        "refetch:/items?is_read=unread,$inf$/items?item_type=episode&subscription_ids=s1",
        "refetch:/opml?limit=20",
      ],
    ],
    [
      "opml_import_complete",
      { import_id: "i1", imported_feeds: 5, failed_feeds: 1, duplicate_feeds: 0 },
      [
        "clear:i1",
        "refetch:/opml/status/i1",
        "warning:Import complete: 5 imported, 1 failed, 0 duplicates[View]",
        "sidebar",
        "refetch:/subscriptions/check,/subscriptions?source_type=podcast&limit=50,/folders?limit=50,/subscriptions?all=true&limit=15&offset=0&source_type=feed",
        "refetch:/items?is_read=unread,$inf$/items?item_type=episode&subscription_ids=s1",
        "refetch:/opml?limit=20",
      ],
    ],
    [
      "opml_import_failed",
      { import_id: "i1" },
      [
        "clear:i1",
        "refetch:/opml/status/i1",
        "error:OPML import failed[View]",
        "sidebar",
        "refetch:/subscriptions/check,/subscriptions?source_type=podcast&limit=50,/folders?limit=50,/subscriptions?all=true&limit=15&offset=0&source_type=feed",
        "refetch:/items?is_read=unread,$inf$/items?item_type=episode&subscription_ids=s1",
        "refetch:/opml?limit=20",
      ],
    ],
    // The demo's shows, made in the background, reach the open podcasts screen and tables.
    [
      "subscribe_backfill_complete",
      {},
      [
        "sidebar",
        "refetch:/subscriptions/check,/subscriptions?source_type=podcast&limit=50,/folders?limit=50,/subscriptions?all=true&limit=15&offset=0&source_type=feed",
        "refetch:/items?is_read=unread,$inf$/items?item_type=episode&subscription_ids=s1",
      ],
    ],
    [
      "opml_rollback_complete",
      {},
      [
        "sidebar",
        "refetch:/subscriptions/check,/subscriptions?source_type=podcast&limit=50,/folders?limit=50,/subscriptions?all=true&limit=15&offset=0&source_type=feed",
        "refetch:/items?is_read=unread,$inf$/items?item_type=episode&subscription_ids=s1",
        "refetch:/opml?limit=20",
      ],
    ],
    ["tts_failed", { article_id: "9", language: "de" }, ["refetch:/items/9/tts,/items/9/tts?target=de"]],
    [
      "webhook_disabled",
      { webhook_id: "w1" },
      ["warning:Webhook disabled after repeated delivery failures", "refetch:/webhooks,/webhooks/w1"],
    ],
    ["error", { message: "stream reset" }, ["error:Connection error: stream reset"]],
    ["push_notification", { title: "t", body: "b" }, []],
  ])("%s %j", (name, payload, expected) => {
    const { calls, ctx } = recorder();
    expect(processAlertBatch([{ name, payload }], ctx, () => undefined)).toBe(false);
    expect(calls).toEqual(expected);
  });

  it("still delivers the records around sse_stopped, then asks to stop", () => {
    const { calls, ctx } = recorder();
    let connected = 0;
    const stop = processAlertBatch(
      [
        { name: "discovery_no_feeds", payload: { message: "first" } },
        { name: "sse_stopped", payload: { reason: "unauthorized" } },
        { name: "discovery_no_feeds", payload: { message: "second" } },
      ],
      ctx,
      () => connected++,
    );
    expect(stop).toBe(true);
    expect(calls).toEqual(["error:first", "error:second"]);
    expect(connected).toBe(2);
  });

  it("survives a malformed record and a handler name from Object's prototype", () => {
    const { calls, ctx } = recorder();
    const batch = [
      { name: "constructor", payload: null },
      { name: "new_articles", payload: "not an object" },
      { name: "error", payload: {} },
    ];
    expect(() => processAlertBatch(batch, ctx, () => undefined)).not.toThrow();
    expect(calls).toEqual(["info:New content available", "error:Connection error: "]);
  });
});

describe("opmlFileName", () => {
  it("uses the UTC date when the service gives no name", () => {
    expect(opmlFileName(undefined, new Date(Date.UTC(2026, 0, 31, 23, 59)))).toBe("feeds-2026-01-31.opml");
    expect(opmlFileName("", new Date(Date.UTC(2026, 11, 1, 0, 1)))).toBe("feeds-2026-12-01.opml");
  });
});
