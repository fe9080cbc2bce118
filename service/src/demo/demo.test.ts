import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { quickUser, startTestService, type TestService } from "../test/harness.js";
import { TONE_SHOW } from "./tones.js";
import { GONE_FEED, MOVING_FEED } from "./changing-feeds.js";
import { DEMO_ACCOUNT, DEMO_FEEDS, DEMO_NEWSLETTER, DEMO_SHOWS, HOSTILE_LINES } from "./content.js";
import { DEMO_EVENTS } from "./events.js";
import { DEMO_TOKEN_FILE, seedDemo } from "./seed.js";

let svc: TestService;
let token: string;
let shows: Promise<void>;
beforeAll(async () => {
  svc = await startTestService();
  ({ token, shows } = await seedDemo(svc, () => {}));
  // The demo's articles are grouped into stories by jobs of the queue.
  await svc.jobs.idle();
});
afterAll(async () => {
  await svc?.dispose();
});

describe("demo library", () => {
  it("signs the demo account into a library with articles and a newsletter", async () => {
    expect(readFileSync(join(svc.settings.dataDir, DEMO_TOKEN_FILE), "utf8")).toBe(token);
    const side = await svc.json("GET", "/v1/sidebar", { token });
    const byTitle = Object.fromEntries(side.body.subscriptions.map((s: any) => [s.title, s]));
    for (const f of DEMO_FEEDS) {
      expect(byTitle[f.title], f.title).toMatchObject({ source_type: f.website ? "social" : "web", unread_count: f.articles.length });
    }
    expect(byTitle[DEMO_NEWSLETTER.title]).toMatchObject({ source_type: "newsletter", newsletter_address: expect.stringContaining("@") });
    expect(side.body.folders.map((f: any) => f.name).sort()).toEqual(["News", "Reading"]);
  });

  it("adds spoken shows once their media are made: Ogg Opus, MP3 and a WebM video, with artwork and notes", async () => {
    await shows;
    const side = await svc.json("GET", "/v1/sidebar", { token });
    for (const show of DEMO_SHOWS) {
      const sub = side.body.subscriptions.find((s: any) => s.title === show.title);
      expect(sub, show.title).toMatchObject({ source_type: "podcast", artist: show.artist, avatar_url: expect.stringContaining(`/demo/images/${show.cover}.png`) });
    }
    const episodes = (await svc.json("GET", "/v1/items?item_type=episode&limit=50&include_content=true", { token })).body.data as any[];
    expect(episodes).toHaveLength(DEMO_SHOWS.flatMap((s) => s.episodes).length);
    // The first bytes of each container: an Ogg page, an MP3's ID3 tag, WebM's EBML header.
    const magic: Record<string, Buffer> = {
      "audio/ogg": Buffer.from("OggS"),
      "audio/mpeg": Buffer.from("ID3"),
      "video/webm": Buffer.from([0x1a, 0x45, 0xdf, 0xa3]),
    };
    expect(new Set(episodes.map((e) => e.media_mime))).toEqual(new Set(Object.keys(magic)));
    for (const ep of episodes) {
      expect(ep.duration_seconds, ep.title).toBeGreaterThan(5);
      expect(ep.content, ep.title).toContain("<p>");
      expect(ep.artwork_url, ep.title).toMatch(/\/demo\/images\/cover-.+\.png$/);
      const path = new URL(ep.audio_url).pathname;
      const head = await svc.call("GET", path, { headers: { range: "bytes=0-3" } });
      expect(head.status, path).toBe(206);
      expect(head.headers.get("content-type")).toBe(ep.media_mime);
      const expected = magic[ep.media_mime];
      expect(Buffer.from(await head.arrayBuffer()).subarray(0, expected.length), path).toEqual(expected);
    }
    expect((await svc.call("GET", "/demo/media/loopback-radio-9.opus")).status).toBe(404);
    // Speaking and encoding take a few seconds of CPU, longer on a busy machine.
  }, 180_000);

  it("serves the tone show at once for journeys that need a playable show without waiting", async () => {
    const { token: other } = await quickUser(svc);
    const res = await svc.json("POST", "/v1/discovery", { token: other, body: { url: `${svc.settings.publicOrigin}/demo/feeds/${TONE_SHOW.name}.xml` } });
    expect(res.body.status).toBe("subscribed");
    const episodes = (await svc.json("GET", "/v1/items?item_type=episode", { token: other })).body.data as any[];
    expect(episodes.map((e) => e.title)).toEqual(TONE_SHOW.episodes.map((e) => e.title));
    const audio = await svc.call("GET", new URL(episodes[0].audio_url).pathname);
    expect(audio.headers.get("content-type")).toBe("audio/wav");
    expect(Buffer.from(await audio.arrayBuffer()).subarray(0, 4).toString()).toBe("RIFF");
  });

  it("has a feed that is gone and one that moves once subscribed, which a refresh reports in words and follows", async () => {
    const { token: other } = await quickUser(svc);
    const subscribe = async (file: string) =>
      (await svc.json("POST", "/v1/discovery", { token: other, body: { url: `${svc.settings.publicOrigin}/demo/feeds/${file}` } })).body;
    expect(await subscribe(GONE_FEED.name)).toMatchObject({ status: "subscribed" });
    expect(await subscribe(MOVING_FEED.name)).toMatchObject({ status: "subscribed" });
    const refreshed = await svc.json("POST", "/dev/feeds/refresh", { headers: { host: new URL(svc.settings.publicOrigin).host } });
    expect(refreshed.status).toBe(200);
    expect(refreshed.body.failed).toBeGreaterThanOrEqual(1);
    const subs = (await svc.json("GET", "/v1/subscriptions?all=true&limit=15&offset=0&source_type=feed", { token: other })).body.data as any[];
    const byTitle = Object.fromEntries(subs.map((s) => [s.title, s]));
    expect(byTitle[GONE_FEED.title]).toMatchObject({ last_error: "The site answered 404 Not Found", moved_from: null });
    expect(byTitle[MOVING_FEED.title]).toMatchObject({
      last_error: null,
      moved_from: `${svc.settings.publicOrigin}/demo/feeds/${MOVING_FEED.name}`,
      feed_url: `${svc.settings.publicOrigin}/demo/feeds/${MOVING_FEED.movesTo}`,
    });
    // The failing feed is listed first.
    expect(subs[0].title).toBe(GONE_FEED.title);
  });

  it("is idempotent: a second start keeps the library and issues a new working token", async () => {
    const before = (await svc.json("GET", "/v1/sidebar", { token })).body.subscription_count;
    const again = await seedDemo(svc, () => {});
    expect(again.token).not.toBe(token);
    const side = await svc.json("GET", "/v1/sidebar", { token: again.token });
    expect(side.body.subscription_count).toBe(before);
    const signIn = await svc.call("POST", "/api/auth/sign-in/email", { body: { email: DEMO_ACCOUNT.email, password: DEMO_ACCOUNT.password } });
    expect(signIn.headers.get("set-auth-token")).toBeTruthy();
  });

  it("lists every demo feed on its index page for discovery", async () => {
    const res = await svc.json("POST", "/v1/discovery", { token, body: { url: `${svc.settings.publicOrigin}/demo/` } });
    expect(res.body.status).toBe("pending");
    expect(res.body.feeds).toHaveLength(DEMO_FEEDS.length + DEMO_SHOWS.length);
  });

  it("shows every content kind: pictures from its own origin, posts, a video, Spanish and French, many pages", async () => {
    const all = (await svc.json("GET", "/v1/items?item_type=article&limit=200&include_content=true", { token })).body.data as any[];
    const byTitle = (t: string) => all.find((i) => i.title === t);

    // The hostile sampler's first image is the fixture's "<img src=x>": not one of the demo's pictures.
    const pictured = all.filter((i) => i.media_url && !i.title.startsWith("Hostile"));
    expect(pictured.length).toBeGreaterThan(5);
    for (const url of new Set(pictured.map((i) => i.media_url as string))) {
      expect(new URL(url).origin).toBe(svc.settings.publicOrigin);
      const res = await svc.call("GET", new URL(url).pathname);
      expect(res.headers.get("content-type"), url).toBe("image/png");
      expect(Buffer.from(await res.arrayBuffer()).subarray(1, 4).toString()).toBe("PNG");
    }

    const posts = all.filter((i) => i.feeds[0].title === "Tarvine Social");
    expect(posts).toHaveLength(DEMO_FEEDS.find((f) => f.name === "social")!.articles.length);
    for (const post of posts) {
      expect(post.platform_metadata.mastodon).toMatchObject({ handle: "tarvine", instance: "mastodon.tarvine.localhost", display_name: "Tarvine Social" });
    }
    expect(posts.find((p) => p.platform_metadata.mastodon.media.length)?.platform_metadata.mastodon.media[0].url).toMatch(/\/demo\/images\/.+\.png$/);
    expect(byTitle("A two-minute tour of the reader").platform_metadata).toEqual({ youtube: { video_id: "tarvineDemo", channel: "tarvine-demo" } });

    expect(byTitle("Leer sin prisa").language).toBe("es");
    expect(byTitle("Le service local ouvre ses portes").language).toBe("fr");
    expect(byTitle("One inbox for everything you follow").language).toBe("en");

    const digest = (await svc.json("GET", "/v1/sidebar", { token })).body.subscriptions.find((s: any) => s.title === "Tarvine Daily Digest");
    const page = await svc.json("GET", `/v1/items?item_type=article&limit=24&subscription_ids=${digest.id}`, { token });
    expect(page.body.pagination).toMatchObject({ has_more: true, total: 80 });
    expect(digest.history_capped).toBe(true);
  });

  it("carries every hostile line, raw, in one article and one newsletter issue", async () => {
    const found = await svc.json("GET", "/v1/items?q=Hostile%20HTML%20sampler&include_content=true", { token });
    const kinds = found.body.data.map((i: any) => i.feeds[0].source_type).sort();
    expect(kinds).toEqual(["newsletter", "web"]);
    // A feed's relative addresses are read as addresses of the feed's site; nothing else changes.
    const origin = svc.settings.publicOrigin;
    const asFeedRead = (line: string) =>
      line.replace(/^<img src=x /, `<img src="${origin}/demo/feeds/x" `).replace(/^<a href="\/_image\//, `<a href="${origin}/_image/`);
    for (const item of found.body.data) {
      const read = item.feeds[0].source_type === "web" ? asFeedRead : (line: string) => line;
      for (const line of HOSTILE_LINES) expect(item.content, line).toContain(read(line));
    }
  });

  it("tells each event of the demo world as one story of all the feeds that report it", async () => {
    const stories = (await svc.json("GET", "/v1/stories?limit=100", { token })).body.data as any[];
    const slugOf = (item: any) => item.canonical_url?.split("/").at(-1);
    const storyOf = (slug: string) => stories.find((s) => s.items.some((i: any) => slugOf(i) === slug));
    for (const { event, reports } of DEMO_EVENTS) {
      const story = storyOf(reports[0].slug);
      expect(story.items.map(slugOf).sort(), event).toEqual(reports.map((r) => r.slug).sort());
      expect(story.source_count, event).toBe(reports.length);
    }
    const briefing = (await svc.json("GET", "/v1/stories/briefing", { token })).body.stories as any[];
    expect(briefing.filter((s) => s.source_count >= 3).length).toBeGreaterThanOrEqual(2);
  });
});
