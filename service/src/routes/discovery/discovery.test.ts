import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { isPrivateAddress } from "../../feeds/fetcher.js";
import { rss, quickUser, startFixtureServer, startTestService, type TestService } from "../../test/harness.js";
import { healthDuring, STALL_BOUND_MS } from "../../test/health.js";

let svc: TestService;
let fixture: Awaited<ReturnType<typeof startFixtureServer>>;
// A second origin that sends every request on to the fixture's, as a moved site does.
let mover: Server;
let moverOrigin: string;
beforeAll(async () => {
  fixture = await startFixtureServer();
  mover = createServer((req, res) => res.writeHead(req.url === "/temporary.xml" ? 302 : 301, { location: `${fixture.origin}${req.url === "/temporary.xml" ? "/blog/feed.xml" : req.url}` }).end());
  await new Promise<void>((resolve) => mover.listen(0, "127.0.0.1", resolve));
  moverOrigin = `http://127.0.0.1:${(mover.address() as AddressInfo).port}`;
  svc = await startTestService({ fetchAllowOrigins: [fixture.origin, moverOrigin] });
  fixture.set("/blog/feed.xml", "application/rss+xml", rss("Fixture Blog", [
    { guid: "a", title: "First post", date: "2026-02-01T10:00:00Z" },
    { guid: "b", title: "Second post", date: "2026-02-02T10:00:00Z" },
  ]));
  fixture.set("/atom.xml", "application/atom+xml", `<?xml version="1.0"?><feed xmlns="http://www.w3.org/2005/Atom"><title>Atom Side</title><id>urn:x</id><updated>2026-02-01T00:00:00Z</updated><entry><title>Atom entry</title><id>urn:e1</id><updated>2026-02-01T00:00:00Z</updated><link href="https://example.test/e1"/><content type="html">&lt;p&gt;Hello&lt;/p&gt;</content></entry></feed>`);
  fixture.set("/feed.json", "application/feed+json", JSON.stringify({
    version: "https://jsonfeed.org/version/1.1",
    title: "Json Side",
    items: [{ id: "j1", title: "Json entry", content_html: "<p>Hi</p>", date_published: "2026-02-03T00:00:00Z", attachments: [{ url: "https://example.test/j1.mp3", mime_type: "audio/mpeg", duration_in_seconds: 61 }] }],
  }));
  fixture.set("/blog/", "text/html", `<html><head><link rel="alternate" type="application/rss+xml" title="Blog feed" href="/blog/feed.xml"></head><body>hi</body></html>`);
  fixture.set("/multi", "text/html", `<html><head>
    <link rel="alternate" type="application/atom+xml" href="/atom.xml" title="Atom">
    <link rel="alternate" type="application/feed+json" href="/feed.json" title="JSON">
  </head></html>`);
  fixture.set("/plain", "text/html", "<html><head><title>No feeds</title></head></html>");
});
afterAll(async () => {
  await svc?.dispose();
  await fixture?.close();
  await new Promise((resolve) => (mover ? mover.close(resolve) : resolve(undefined)));
});

describe("subscribe by address", () => {
  it("follows the feed link of a page, subscribes, and answers existing and moved afterwards", async () => {
    const { token } = await quickUser(svc);
    const res = await svc.json("POST", "/v1/discovery", { token, body: { url: `${fixture.origin}/blog/` } });
    expect(res.body).toMatchObject({ status: "subscribed", feeds: [{ url: `${fixture.origin}/blog/feed.xml`, title: "Fixture Blog" }] });
    const side = await svc.json("GET", "/v1/sidebar", { token });
    expect(side.body.subscriptions).toEqual([expect.objectContaining({ title: "Fixture Blog", unread_count: 2, source_type: "web" })]);
    const items = await svc.json("GET", "/v1/items", { token });
    expect(items.body.data.map((i: any) => i.title)).toEqual(["Second post", "First post"]);

    const again = await svc.json("POST", "/v1/discovery", { token, body: { url: `${fixture.origin}/blog/feed.xml` } });
    expect(again.body.status).toBe("existing");
    const folder = await svc.json("POST", "/v1/folders", { token, body: { name: "Blogs" } });
    const moved = await svc.json("POST", "/v1/discovery", { token, body: { url: `${fixture.origin}/blog/feed.xml`, folder_id: folder.body.id } });
    expect(moved.body.status).toBe("moved");
    expect((await svc.json("GET", "/v1/sidebar", { token })).body.subscriptions[0].folder_id).toBe(folder.body.id);
  });

  it("offers candidates when a page has several feeds, then subscribes to the chosen one", async () => {
    const { token } = await quickUser(svc);
    const res = await svc.json("POST", "/v1/discovery", { token, body: { url: `${fixture.origin}/multi` } });
    expect(res.body.status).toBe("pending");
    expect(res.body.feeds.map((f: any) => f.url)).toEqual([`${fixture.origin}/atom.xml`, `${fixture.origin}/feed.json`]);

    const chosen = await svc.json("POST", "/v1/catalog/subscribe", { token, body: { url: `${fixture.origin}/feed.json`, folder_id: null } });
    expect(chosen.body.status).toBe("subscribed");
    const sub = (await svc.json("GET", "/v1/sidebar", { token })).body.subscriptions[0];
    // A JSON feed whose items carry audio is a podcast.
    expect(sub).toMatchObject({ title: "Json Side", source_type: "podcast" });
    const ep = (await svc.json("GET", "/v1/items?item_type=episode", { token })).body.data[0];
    expect(ep).toMatchObject({ title: "Json entry", audio_url: "https://example.test/j1.mp3", duration_seconds: 61 });

    const atom = await svc.json("POST", "/v1/catalog/subscribe", { token, body: { url: `${fixture.origin}/atom.xml` } });
    expect(atom.body.status).toBe("subscribed");
    const entry = (await svc.json("GET", "/v1/items?q=Atom", { token })).body.data[0];
    expect(entry).toMatchObject({ title: "Atom entry", canonical_url: "https://example.test/e1" });
  });

  it("stores a redirected feed under its final address, once", async () => {
    const { token } = await quickUser(svc);
    const final = `${fixture.origin}/blog/feed.xml`;
    const moved = await svc.json("POST", "/v1/discovery", { token, body: { url: `${moverOrigin}/blog/feed.xml` } });
    expect(moved.body).toMatchObject({ status: "subscribed", feeds: [{ url: final }] });
    for (const url of [`${moverOrigin}/temporary.xml`, final, `${moverOrigin}/blog/`]) {
      const again = await svc.json("POST", "/v1/discovery", { token, body: { url } });
      expect(again.body).toMatchObject({ status: "existing", subscription_id: moved.body.subscription_id, feeds: [{ url: final }] });
    }
    expect(await svc.db.selectFrom("feeds").select("url").where("url", "like", `${moverOrigin}%`).execute()).toEqual([]);
  });

  it.each([
    ["a page without feeds", "/plain", "No feeds found at this URL"],
    ["a missing page", "/missing", "404"],
  ])("fails cleanly for %s", async (_n, path, text) => {
    const { token } = await quickUser(svc);
    const res = await svc.json("POST", "/v1/discovery", { token, body: { url: `${fixture.origin}${path}` } });
    expect(res.status).toBe(200);
    expect(res.body.status).toBe("failed");
    expect(res.body.message).toContain(text);
  });

  it.each([
    ["http://127.0.0.1:9/feed", "not allowed"],
    ["http://10.1.2.3/feed", "not allowed"],
    ["http://[::1]:9/feed", "not allowed"],
    ["http://localhost:9/feed", "not allowed"],
    ["file:///etc/passwd", "Only HTTP and HTTPS"],
  ])("refuses %s", async (url, text) => {
    const { token } = await quickUser(svc);
    const res = await svc.json("POST", "/v1/discovery", { token, body: { url } });
    expect(res.body.status).toBe("failed");
    expect(res.body.message).toContain(text);
  });
});

describe("private address check", () => {
  it.each([
    ["127.0.0.1", true],
    ["10.0.0.8", true],
    ["172.16.5.4", true],
    ["172.32.0.1", false],
    ["192.168.1.1", true],
    ["169.254.169.254", true],
    ["100.64.0.1", true],
    ["0.0.0.0", true],
    ["::1", true],
    ["fd00::1", true],
    ["fe80::1", true],
    ["::ffff:127.0.0.1", true],
    ["::ffff:8.8.8.8", false],
    ["::7f00:1", true],
    ["64:ff9b::a00:1", true],
    ["8.8.8.8", false],
    ["2606:4700::1111", false],
  ])("%s private=%s", (addr, expected) => {
    expect(isPrivateAddress(addr)).toBe(expected);
  });
});

describe("catalogue", () => {
  it("keeps the demo library's outlets and podcast in the catalogue, and subscribes from an entry", async () => {
    const { token } = await quickUser(svc);
    const outlets = (await svc.json("GET", "/v1/catalog/outlets?limit=12", { token })).body.data;
    expect(outlets.length).toBeGreaterThan(0);
    expect(outlets[0]).toMatchObject({ type: "outlet", id: expect.any(String), name: expect.any(String), domain: expect.any(String) });
    const podcasts = (await svc.json("GET", "/v1/catalog/podcasts?limit=100", { token })).body.data;
    expect(podcasts).toContainEqual(expect.objectContaining({ type: "podcast", title: "Loopback Radio", artist: expect.any(String), artwork_url: expect.stringMatching(/\.png$/) }));
    const found = (await svc.json("GET", "/v1/catalog/search?q=gazette&tag=news&limit=20", { token })).body.data;
    expect(found.map((e: any) => e.name).sort()).toEqual(["La Gazette du Bouclage", "The Loopback Gazette"]);
    const byTopic = (await svc.json("GET", "/v1/catalog/search?q=tarvine&tag=news", { token })).body.data;
    expect(byTopic.map((e: any) => e.id)).toEqual(["daily-digest"]);
    expect((await svc.json("GET", "/v1/catalog/outlets/none", { token })).status).toBe(404);

    const sub = await svc.json("POST", "/v1/catalog/subscribe", { token, body: { url: found.find((e: any) => e.id === "loopback-gazette").feed_url } });
    expect(sub.body.status).toBe("subscribed");
    expect((await svc.json("GET", "/v1/subscriptions/check", { token })).body.feed).toBe(true);
  });
});

describe("podcast feeds", () => {
  it("stores episode number, explicit flag, duration and audio of an RSS podcast", async () => {
    const { token } = await quickUser(svc);
    fixture.set("/show.xml", "application/rss+xml", `<?xml version="1.0"?>
<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"><channel><title>Night Show</title><itunes:author>Host</itunes:author>
<item><title>Late one</title><guid>n3</guid><pubDate>Tue, 05 May 2026 22:00:00 GMT</pubDate><enclosure url="https://cdn.example.test/n3.mp3" length="1000" type="audio/mpeg"/><itunes:duration>1:02:03</itunes:duration><itunes:episode>3</itunes:episode><itunes:explicit>true</itunes:explicit></item>
<item><title>Early one</title><guid>n2</guid><pubDate>Mon, 04 May 2026 22:00:00 GMT</pubDate><enclosure url="https://cdn.example.test/n2.mp3" length="1000" type="audio/mpeg"/><itunes:episode>2</itunes:episode></item>
</channel></rss>`);
    const res = await svc.json("POST", "/v1/discovery", { token, body: { url: `${fixture.origin}/show.xml` } });
    expect(res.body.status).toBe("subscribed");
    const side = (await svc.json("GET", "/v1/sidebar", { token })).body;
    expect(side.subscriptions[0]).toMatchObject({ source_type: "podcast", artist: "Host" });
    expect(side.total_unread).toBe(0);
    const eps = (await svc.json("GET", "/v1/items?item_type=episode&order_by=newest", { token })).body.data;
    expect(eps.map((e: any) => [e.title, e.episode_number, e.explicit, e.duration_seconds, e.audio_url, e.media_mime])).toEqual([
      ["Late one", 3, true, 3723, "https://cdn.example.test/n3.mp3", "audio/mpeg"],
      ["Early one", 2, false, null, "https://cdn.example.test/n2.mp3", "audio/mpeg"],
    ]);
  });
});

describe("feeds of absurd size", () => {
  /** An RSS feed of `count` tiny items, oldest first, dated a minute apart (or undated). */
  const hugeFeed = (count: number, dated: boolean) =>
    `<?xml version="1.0"?><rss version="2.0"><channel><title>Flood</title><link>https://flood.example.test/</link>${Array.from(
      { length: count },
      (_, i) => `<item><guid>g${i}</guid>${dated ? `<pubDate>${new Date(Date.UTC(2026, 0, 1) + i * 60_000).toUTCString()}</pubDate>` : ""}</item>`,
    ).join("")}</channel></rss>`;

  it.each([
    // Near the fetcher's 5 MiB: parsing and storing such a feed on the event loop held every
    // request for a minute.
    ["60,000 dated items, oldest first", 60_000, true, 59_000],
    ["100,000 undated items", 100_000, false, 0],
  ])("keeps answering /health while it subscribes to %s, and takes 1,000 of them", async (what, count, dated, first) => {
    fixture.set(`/flood-${count}.xml`, "application/rss+xml", hugeFeed(count, dated));
    const { token } = await quickUser(svc);
    const { result, longestGapMs } = await healthDuring(svc, svc.json("POST", "/v1/discovery", { token, body: { url: `${fixture.origin}/flood-${count}.xml` } }));
    expect(result.body).toMatchObject({ status: "subscribed" });
    expect(longestGapMs).toBeLessThan(STALL_BOUND_MS);
    const feed = await svc.db.selectFrom("feeds").select("id").where("url", "=", `${fixture.origin}/flood-${count}.xml`).executeTakeFirstOrThrow();
    const guids = (await svc.db.selectFrom("items").select("guid").where("feed_id", "=", feed.id).execute()).map((r) => r.guid);
    // The newest by date, or the first of the document when nothing is dated.
    expect(guids.sort()).toEqual(Array.from({ length: 1000 }, (_, i) => `g${first + i}`).sort());
  }, 60_000);
});
