import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { CATALOG_OUTLETS, CATALOG_SHOWS } from "../../catalog/content.js";
import { deliverNewsletter } from "../../feeds/newsletters.js";
import { quickUser, seedFeed, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
let reader = "";
beforeAll(async () => {
  svc = await startTestService();
  reader = (await quickUser(svc)).token;
});
const get = (path: string) => svc.json("GET", path, { token: reader });
afterAll(async () => {
  await svc?.dispose();
});

const names = (body: { data: { type: string; name?: string; title?: string }[] }) => body.data.map((e) => (e.type === "outlet" ? e.name : e.title));

describe("catalogue", () => {
  it("lists outlets, podcasts and topics, and answers one entry's detail or 404", async () => {
    const outlets = await get("/v1/catalog/outlets?limit=3");
    expect(outlets.body.data).toHaveLength(3);
    expect(outlets.body.data[0]).toMatchObject({ type: "outlet", id: "meridian-ledger", name: "The Meridian Ledger", slug: "meridian-ledger", domain: "meridian-ledger.example" });
    const podcasts = await get("/v1/catalog/podcasts");
    expect(podcasts.body.data).toHaveLength(12);
    expect(podcasts.body.data[0]).toMatchObject({ type: "podcast", id: "harbour-hour", title: "The Harbour Hour", artist: "Meridian Ledger Audio" });
    const tags = (await get("/v1/catalog/tags")).body.data;
    expect(tags.slice(0, 5).map((t: { slug: string }) => t.slug)).toEqual(["society-culture", "news", "business", "comedy", "technology"]);
    expect(tags).toContainEqual({ slug: "science", name: "Science" });

    expect((await get("/v1/catalog/outlets/schaltkreis")).body).toMatchObject({ name: "Schaltkreis", language: "de" });
    expect((await get("/v1/catalog/podcasts/deep-field")).body).toMatchObject({ title: "Deep Field" });
    expect((await get("/v1/catalog/outlets/deep-field")).status).toBe(404);
    expect((await get("/v1/catalog/podcasts/nope")).status).toBe(404);
  });

  it.each([
    ["words in a name or an artist", "q=orchard", ["Byte Orchard", "Circuit Breakers"]],
    ["every word must match", "q=byte%20harbour", []],
    ["name matches before description matches", "q=run&language=en", ["Long Run Weekly", "Byte Orchard", "Tarvine Daily Digest", "Finish Line Radio"]],
    ["a topic", "tag=comedy", ["The Giggle Gazette", "Risas de Barrio", "Laugh Track Lane", "Loopback Radio"]],
    ["a topic and a language", "tag=news&language=de", ["Das Wandelblatt", "Hafenfunk"]],
    ["words and a topic", "q=sea&tag=science", ["Field & Fathom"]],
    ["a topic's name as words", "q=food%20%26%20drink&language=es", ["Cuaderno de Cocina", "Charla de Sobremesa"]],
    ["nothing", "q=zzzz", []],
  ])("searches by %s", async (_label, query, expected) => {
    const res = await get(`/v1/catalog/search?${query}`);
    expect(res.status).toBe(200);
    expect(names(res.body)).toEqual(expected);
  });

  it("cuts search results to the limit and says there are more", async () => {
    const first = await get("/v1/catalog/search?tag=news&limit=2");
    expect(first.body.data).toHaveLength(2);
    expect(first.body.pagination.has_more).toBe(true);
    const all = await get("/v1/catalog/search?tag=news&limit=100");
    expect(all.body.pagination).toEqual({ total: all.body.data.length, has_more: false });
    expect((await get("/v1/catalog/search?limit=0")).status).toBe(400);
  });
});

describe("catalogue feeds", () => {
  it("subscribes to every catalogue outlet and show offline, with their items", async () => {
    const { token } = await quickUser(svc);
    const entries = [
      ...(await get("/v1/catalog/outlets?limit=100")).body.data,
      ...(await get("/v1/catalog/podcasts?limit=100")).body.data,
    ].filter((e: { feed_url: string }) => e.feed_url.includes("/demo/catalog/"));
    expect(entries).toHaveLength(CATALOG_OUTLETS.length + CATALOG_SHOWS.length);
    for (const entry of entries) {
      const res = await svc.json("POST", "/v1/catalog/subscribe", { token, body: { url: entry.feed_url, folder_id: null } });
      expect(res.body, entry.feed_url).toMatchObject({ status: "subscribed" });
    }
    const side = (await svc.json("GET", "/v1/sidebar", { token })).body.subscriptions;
    const byTitle = new Map(side.map((s: { title: string }) => [s.title, s]));
    for (const o of CATALOG_OUTLETS) expect(byTitle.get(o.name), o.name).toMatchObject({ unread_count: o.articles.length });
    for (const s of CATALOG_SHOWS) expect(byTitle.get(s.title), s.title).toMatchObject({ source_type: "podcast" });

    const episodes = (await svc.json("GET", "/v1/items?item_type=episode&limit=100", { token })).body.data;
    const harbour = episodes.find((i: { title: string }) => i.title === "Lighthouse budget and the early ferry");
    expect(harbour.audio_url).toMatch(/\/demo\/catalog\/audio\/harbour-hour-2\.wav$/);
    const audio = await svc.call("GET", new URL(harbour.audio_url).pathname);
    expect(audio.headers.get("content-type")).toBe("audio/wav");
    expect(Number(audio.headers.get("content-length"))).toBe(harbour.duration_seconds * 16000 + 44);
  });

  it("finds an outlet's feed from its site address, and serves its pictures and pages", async () => {
    const { token } = await quickUser(svc);
    const site = (await get("/v1/catalog/outlets/pantry-notes")).body;
    const res = await svc.json("POST", "/v1/discovery", { token, body: { url: site.site_url } });
    expect(res.body).toMatchObject({ status: "subscribed", feeds: [{ url: site.feed_url, title: "Pantry Notes" }] });
    const items = (await svc.json("GET", "/v1/items", { token })).body.data;
    expect(items.map((i: { title: string }) => i.title)).toEqual(["Three dinners from one bag of lentils", "Bread that forgives a forgotten timer"]);
    const page = await svc.call("GET", new URL(items[0].url ?? items[0].canonical_url).pathname);
    expect(await page.text()).toContain("Three dinners from one bag of lentils");
    const logo = await svc.call("GET", new URL(site.logo_url).pathname);
    expect(logo.headers.get("content-type")).toBe("image/png");
    for (const path of ["/demo/catalog/feeds/nope.xml", "/demo/catalog/sites/pantry-notes/9", "/demo/catalog/art/nope.png", "/demo/catalog/audio/harbour-hour-7.wav"]) {
      expect((await svc.call("GET", path)).status, path).toBe(404);
    }
  });

  it("tells webhooks of a catalogue subscription once, not when it already exists", async () => {
    const { token } = await quickUser(svc);
    const emit = vi.spyOn(svc.webhooks, "emit");
    try {
      const url = (await get("/v1/catalog/outlets/slow-rails")).body.feed_url;
      await svc.json("POST", "/v1/catalog/subscribe", { token, body: { url } });
      await svc.json("POST", "/v1/catalog/subscribe", { token, body: { url } });
      const added = emit.mock.calls.filter((call) => call[1] === "subscription.added");
      expect(added).toHaveLength(1);
      expect(added[0][2]).toMatchObject({ url, title: "Slow Rails", subscription_id: expect.any(String) });
    } finally {
      emit.mockRestore();
    }
  });
});

describe("subscribing to a stored feed by its id", () => {
  type Reader = Awaited<ReturnType<typeof quickUser>>;
  let n = 0;
  /** A feed at `url` that `followers` fresh accounts follow; answers its id. */
  const followed = async (followers: number, url?: string, sourceType?: string) => {
    const title = `Stored ${++n}`;
    let feedId = "";
    for (let i = 0; i < followers; i++) feedId = (await seedFeed(svc, (await quickUser(svc)).userId, { title, count: 1, url, sourceType })).feed.id;
    return feedId;
  };
  const newsletterOf = async (owner: Reader) => {
    const sub = (await svc.json("POST", "/v1/subscriptions/newsletters", { token: owner.token, body: { title: "Bank alerts" } })).body;
    await deliverNewsletter(svc.db, svc.refresher, { to: sub.newsletter_address, subject: "Your one-time code is 918273", html: "<p>918273</p>" });
    return (await svc.db.selectFrom("subscriptions").select("feed_id").where("id", "=", sub.id).executeTakeFirstOrThrow()).feed_id;
  };

  it.each<[string, () => Promise<string>, number]>([
    ["another user's newsletter", async () => newsletterOf(await quickUser(svc)), 404],
    ["a newsletter however many follow it", async () => followed(3, undefined, "newsletter"), 404],
    ["a feed only one other account follows", () => followed(1), 404],
    ["a feed whose address carries credentials", () => followed(2, "https://reader:hunter2@feeds.example.test/members.xml"), 404],
    ["a feed whose address carries a token", () => followed(2, "https://feeds.example.test/premium.xml?auth_token=abc123"), 404],
    ["a feed several accounts follow", () => followed(2, "https://feeds.example.test/popular.xml?format=rss"), 200],
    ["a catalogue outlet one other account follows", async () => followed(1, (await get("/v1/catalog/outlets/pantry-notes")).body.feed_url), 200],
    ["no feed at all", async () => "no-such-feed", 404],
  ])("%s", async (_label, make, status) => {
    const feedId = await make();
    const me = await quickUser(svc);
    const res = await svc.json("POST", "/v1/catalog/subscribe", { token: me.token, body: { outlet_feed_id: feedId } });
    expect(res.status).toBe(status);
    const mine = await svc.db.selectFrom("subscriptions").select("feed_id").where("user_id", "=", me.userId).execute();
    expect(mine.map((s) => s.feed_id)).toEqual(status === 200 ? [feedId] : []);
    if (status === 404) {
      expect(res.body).toMatchObject({ error: "NOT_FOUND", message: "Feed not found" });
      const items = await svc.db.selectFrom("user_items").select("item_id").where("user_id", "=", me.userId).execute();
      expect(items).toEqual([]);
    }
  });

  it("answers a feed the user follows, even their own newsletter, as already subscribed", async () => {
    const owner = await quickUser(svc);
    for (const feedId of [await newsletterOf(owner), await seedFeed(svc, owner.userId, { title: "Only mine", count: 1 }).then((s) => s.feed.id)]) {
      const res = await svc.json("POST", "/v1/catalog/subscribe", { token: owner.token, body: { outlet_feed_id: feedId } });
      expect(res.body).toMatchObject({ status: "subscribed", message: expect.stringMatching(/^Already subscribed to /) });
    }
  });
});
