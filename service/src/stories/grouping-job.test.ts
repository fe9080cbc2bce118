import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { storeItems, subscribe, upsertFeed } from "../feeds/library.js";
import { createNewsletter } from "../feeds/newsletters.js";
import { subscribeByAddress } from "../subscriptions/add.js";
import { quickUser, rss, startFixtureServer, startTestService, type TestService } from "../test/harness.js";

let svc: TestService;
let site: Awaited<ReturnType<typeof startFixtureServer>>;
beforeAll(async () => {
  site = await startFixtureServer();
  svc = await startTestService({ fetchAllowOrigins: [site.origin] });
});
afterAll(async () => {
  await svc?.dispose();
  await site?.close();
});

const hoursAgo = (h: number) => new Date(Date.now() - h * 3600_000).toISOString();
let feeds = 0;

/** A feed the user follows with one article already stored and grouped: the story to join. */
async function storyOf(userId: string, title: string) {
  const feed = await upsertFeed(
    svc.db,
    `https://wire-${++feeds}.example.test/feed`,
    { format: "rss", title: "Wire", website: null, description: null, avatar_url: null, artist: null, language: null, source_type: "web", items: [] },
  );
  await subscribe(svc.db, userId, feed, null);
  const [first] = await storeItems(svc.db, feed, [article(`${feed.id}-1`, title, 3)]);
  await svc.jobs.idle();
  const [key] = await storiesOfTitle(title);
  expect(key).toBe(first.id);
  return key;
}

function article(guid: string, title: string, hours: number) {
  return {
    guid, item_type: "article" as const, title, canonical_url: null, author: null, published_at: hoursAgo(hours), summary: null, content: null,
    media_url: null, audio_url: null, media_mime: null, artwork_url: null, duration_seconds: null,
  };
}

/** The story each item by this title is in, null for one in none. */
async function storiesOfTitle(title: string) {
  const rows = await svc.db
    .selectFrom("items as i")
    .leftJoin("story_items as si", "si.item_id", "i.id")
    .select(["si.story_key"])
    .where("i.title", "=", title)
    .execute();
  return rows.map((r) => r.story_key);
}

const opmlForm = (url: string) => {
  const fd = new FormData();
  fd.append("file", new File([`<?xml version="1.0"?><opml version="2.0"><body><outline type="rss" text="Imported" xmlUrl="${url}"/></body></opml>`], "feeds.opml"));
  return fd;
};

describe("story grouping by job", () => {
  // Every path that stores new articles tells the grouping, which joins them to their story once
  // the queue ran it.
  const paths: [string, [string, string], (u: { userId: string; token: string }, title: string) => Promise<void>][] = [
    [
      "a refresh of a followed feed",
      ["Ferry strike ends after talks at the harbour", "Harbour talks end the ferry strike"],
      async (u, title) => {
        site.set("/refreshed.xml", "application/rss+xml", rss("Refreshed", [{ guid: "r-1", title, date: hoursAgo(1) }]));
        const feed = await upsertFeed(svc.db, `${site.origin}/refreshed.xml`, { format: "rss", title: "Refreshed", website: null, description: null, avatar_url: null, artist: null, language: null, source_type: "web", items: [] });
        await subscribe(svc.db, u.userId, feed, null);
        await svc.refresher.refreshFeed(feed);
      },
    ],
    [
      "a subscription by address",
      ["Comet visible to the naked eye this weekend", "Naked eye comet to be seen this weekend"],
      async (u, title) => {
        site.set("/subscribed.xml", "application/rss+xml", rss("Subscribed", [{ guid: "s-1", title, date: hoursAgo(1) }]));
        expect((await subscribeByAddress(svc, u.userId, `${site.origin}/subscribed.xml`, null)).status).toBe("subscribed");
      },
    ],
    [
      "an OPML import",
      ["City orchestra plays free concerts in the park", "Free park concerts by the city orchestra"],
      async (u, title) => {
        site.set("/imported.xml", "application/rss+xml", rss("Imported", [{ guid: "i-1", title, date: hoursAgo(1) }]));
        const res = await svc.app.request("http://127.0.0.1:39880/v1/opml/upload", {
          method: "POST",
          headers: { authorization: `Bearer ${u.token}` },
          body: opmlForm(`${site.origin}/imported.xml`),
        });
        expect(res.status).toBeLessThan(300);
      },
    ],
    [
      "a newsletter issue",
      ["Flood barrier tested ahead of spring tides", "Spring tides: the flood barrier is tested"],
      async (u, title) => {
        const subscriptionId = await createNewsletter(svc.db, u.userId, "Letters", null);
        const { newsletter_address } = await svc.db.selectFrom("subscriptions").select("newsletter_address").where("id", "=", subscriptionId).executeTakeFirstOrThrow();
        const res = await svc.json("POST", "/dev/newsletters/deliver", { body: { to: newsletter_address, subject: title, html: `<p>${title}</p>` } });
        expect(res.status).toBe(201);
      },
    ],
  ];

  it.each(paths)("joins the articles stored by %s to their story", async (_, [event, report], store) => {
    const u = await quickUser(svc);
    const key = await storyOf(u.userId, event);
    await store(u, report);
    await svc.jobs.idle();
    expect(await storiesOfTitle(report)).toEqual([key]);
  });

  it("groups every article of arrivals that came while the feed's grouping waited", async () => {
    const u = await quickUser(svc);
    const key = await storyOf(u.userId, "Glacier retreat measured by the survey team");
    const feed = await upsertFeed(svc.db, "https://busy.example.test/feed", { format: "rss", title: "Busy", website: null, description: null, avatar_url: null, artist: null, language: null, source_type: "web", items: [] });
    await subscribe(svc.db, u.userId, feed, null);
    // Three arrivals in a row: the first grouping runs, the second waits, the third finds it waiting.
    const titles = ["Survey team measures glacier retreat", "Glacier retreat: the survey team's figures", "Survey figures show the glacier retreat"];
    for (const [n, title] of titles.entries()) await storeItems(svc.db, feed, [article(`busy-${n}`, title, 2 - n * 0.5)]);
    await svc.jobs.idle();
    for (const title of titles) expect(await storiesOfTitle(title), title).toEqual([key]);
  });
});
