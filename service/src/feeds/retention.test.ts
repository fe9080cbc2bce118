import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { TestService } from "../test/harness.js";
import { quickUser, rss, seedFeed, startFixtureServer, startTestService } from "../test/harness.js";
import { storeItems } from "./library.js";
import { ITEMS_KEPT_PER_FEED, pruneFeed } from "./retention.js";

let svc: TestService;
let fixture: Awaited<ReturnType<typeof startFixtureServer>>;
beforeAll(async () => {
  fixture = await startFixtureServer();
  svc = await startTestService({ fetchAllowOrigins: [fixture.origin] });
});
afterAll(async () => {
  await svc?.dispose();
  await fixture?.close();
});

type Reader = { token: string; userId: string };

describe("feed retention", () => {
  it.each<[string, (r: Reader, itemId: string) => Promise<unknown>]>([
    ["saved", (r, id) => svc.json("PATCH", `/v1/items/${id}`, { token: r.token, body: { is_saved: true } })],
    ["noted", (r, id) => svc.json("PATCH", `/v1/items/${id}`, { token: r.token, body: { notes: "keep this" } })],
    [
      "tagged",
      async (r, id) => {
        const tag = await svc.json("POST", "/v1/tags", { token: r.token, body: { name: "Keep" } });
        return svc.json("PATCH", `/v1/items/${id}`, { token: r.token, body: { tag_ids: [tag.body.id] } });
      },
    ],
    ["queued", (r, id) => svc.json("POST", "/v1/playback-queue", { token: r.token, body: { item_id: id } })],
    ["half listened to", (r, id) => svc.json("POST", `/v1/items/${id}/playback-progress`, { token: r.token, body: { position_seconds: 30, duration_seconds: 600 } })],
    ["read in full", (r, id) => svc.db.updateTable("user_items").set({ prefers_full_content: 1 }).where("item_id", "=", id).execute()],
    [
      "narrated",
      (_, id) =>
        svc.db
          .insertInto("narrations")
          .values({ item_id: id, target: "", surface: "content", file: `${id}.opus`, status: "ready", error: null, duration_seconds: 9, truncated: 0, created_at: new Date().toISOString() })
          .execute(),
    ],
  ])("keeps an old item a reader has %s, and removes the other old ones", async (what, holdOn) => {
    const reader = await quickUser(svc);
    const { feed, items } = await seedFeed(svc, reader.userId, { title: `Kept ${what}`, count: 6 });
    const answer = (await holdOn(reader, items[4].id)) as { status?: number } | undefined;
    if (answer?.status !== undefined) expect(answer.status).toBeLessThan(300);

    expect(await pruneFeed(svc.db, feed.id, 2)).toBe(3);
    const left = await svc.db.selectFrom("items").select("id").where("feed_id", "=", feed.id).execute();
    expect(left.map((r) => r.id).sort()).toEqual([items[0].id, items[1].id, items[4].id].sort());
    // The reader's counts follow the items that went.
    const sidebar = await svc.json("GET", "/v1/sidebar", { token: reader.token });
    expect(sidebar.body.subscriptions[0].unread_count).toBe(3);
  });

  it("keeps a refreshed feed at its newest items, and stores no item older than those", async () => {
    const day = (d: number) => `2026-03-0${d}T10:00:00Z`;
    fixture.set("/busy.xml", "application/rss+xml", rss("Busy", [{ guid: "first", title: "First", date: day(1) }]));
    const reader = await quickUser(svc);
    const subscribed = await svc.json("POST", "/v1/discovery", { token: reader.token, body: { url: `${fixture.origin}/busy.xml` } });
    expect(subscribed.body.status).toBe("subscribed");
    const feed = await svc.db.selectFrom("feeds").selectAll().where("url", "=", `${fixture.origin}/busy.xml`).executeTakeFirstOrThrow();
    // A full feed: the items it keeps, all older than its first.
    const old = Array.from({ length: ITEMS_KEPT_PER_FEED }, (_, i) => ({
      guid: `old-${i}`,
      item_type: "article" as const,
      title: `Old ${i}`,
      canonical_url: null,
      author: null,
      published_at: new Date(Date.parse("2026-02-01T00:00:00Z") - i * 60_000).toISOString(),
      summary: null,
      content: null,
      media_url: null,
      audio_url: null,
      media_mime: null,
      artwork_url: null,
      duration_seconds: null,
    }));
    await storeItems(svc.db, feed, old);

    fixture.set("/busy.xml", "application/rss+xml", rss("Busy", [
      { guid: "second", title: "Second", date: day(2) },
      { guid: "first", title: "First", date: day(1) },
      { guid: "ancient", title: "Ancient", date: "2001-01-01T00:00:00Z" },
    ]));
    // The other tests' feeds live at addresses nobody answers, and fail.
    expect(await svc.refresher.refreshAll()).toMatchObject({ newItems: 1 });

    const guids = new Set((await svc.db.selectFrom("items").select("guid").where("feed_id", "=", feed.id).execute()).map((r) => r.guid));
    expect(guids.size).toBe(ITEMS_KEPT_PER_FEED);
    expect(["second", "first", "old-0"].every((g) => guids.has(g))).toBe(true);
    // The two oldest made room; an item older than everything kept never came in.
    expect(["old-1999", "old-1998", "ancient"].some((g) => guids.has(g))).toBe(false);
  }, 60_000);
});
