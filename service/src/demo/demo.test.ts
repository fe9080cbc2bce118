import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestService, type TestService } from "../test/harness.js";
import { DEMO_ACCOUNT, DEMO_FEEDS, DEMO_NEWSLETTER, DEMO_PODCAST } from "./content.js";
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
    for (const f of DEMO_FEEDS) expect(byTitle[f.title], f.title).toMatchObject({ source_type: "web", unread_count: f.articles.length });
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
});
