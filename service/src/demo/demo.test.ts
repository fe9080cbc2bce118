import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestService, type TestService } from "../test/harness.js";
import { DEMO_ACCOUNT, DEMO_FEEDS, DEMO_NEWSLETTER, DEMO_PODCAST, HOSTILE_LINES } from "./content.js";
import { DEMO_TOKEN_FILE, seedDemo } from "./seed.js";

let svc: TestService;
let token: string;
beforeAll(async () => {
  svc = await startTestService();
  token = (await seedDemo(svc, () => {})).token;
});
afterAll(async () => {
  await svc?.dispose();
});

describe("demo library", () => {
  it("signs the demo account into a library with articles, a newsletter and a podcast", async () => {
    expect(readFileSync(join(svc.settings.dataDir, DEMO_TOKEN_FILE), "utf8")).toBe(token);
    const side = await svc.json("GET", "/v1/sidebar", { token });
    const byTitle = Object.fromEntries(side.body.subscriptions.map((s: any) => [s.title, s]));
    for (const f of DEMO_FEEDS) {
      expect(byTitle[f.title], f.title).toMatchObject({ source_type: f.website ? "social" : "web", unread_count: f.articles.length });
    }
    expect(byTitle[DEMO_NEWSLETTER.title]).toMatchObject({ source_type: "newsletter", newsletter_address: expect.stringContaining("@") });
    expect(byTitle[DEMO_PODCAST.title]).toMatchObject({ source_type: "podcast", artist: DEMO_PODCAST.artist });
    expect(side.body.folders.map((f: any) => f.name).sort()).toEqual(["News", "Reading"]);

    const episodes = await svc.json("GET", "/v1/items?item_type=episode", { token });
    expect(episodes.body.data).toHaveLength(DEMO_PODCAST.episodes.length);
    const audioUrl = new URL(episodes.body.data[0].audio_url);
    const audio = await svc.call("GET", audioUrl.pathname);
    expect(audio.headers.get("content-type")).toBe("audio/wav");
    const bytes = Buffer.from(await audio.arrayBuffer());
    expect(bytes.subarray(0, 4).toString()).toBe("RIFF");
    expect(bytes.length).toBe(Number(audio.headers.get("content-length")));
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
    expect(res.body.feeds).toHaveLength(DEMO_FEEDS.length + 1);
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
    expect(posts).toHaveLength(3);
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
    for (const item of found.body.data) {
      for (const line of HOSTILE_LINES) expect(item.content, line).toContain(line);
    }
  });
});
