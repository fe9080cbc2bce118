import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { storeItems, subscribe, upsertFeed } from "../../feeds/library.js";
import { titleTokens } from "../../reading/stories.js";
import { quickUser, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.dispose();
});

async function feedWith(userId: string, name: string, posts: [string, number][]) {
  const feed = await upsertFeed(
    svc.db,
    `https://${name}.example.test/feed`,
    { format: "rss", title: name, website: null, description: null, avatar_url: null, artist: null, language: null, source_type: "web", items: [] },
  );
  await subscribe(svc.db, userId, feed, null);
  const items = await storeItems(
    svc.db,
    feed,
    posts.map(([title, hoursAgo], i) => ({
      guid: `${name}-${i}`, item_type: "article" as const, title, canonical_url: null, author: null,
      published_at: new Date(Date.now() - hoursAgo * 3600_000).toISOString(), summary: null, content: null,
      media_url: null, audio_url: null, media_mime: null, artwork_url: null, duration_seconds: null,
    })),
  );
  return items;
}

describe("stories", () => {
  it("groups reports of one event from different feeds, newest first, and reads a story at once", async () => {
    const u = await quickUser(svc);
    const a = await feedWith(u.userId, "wire", [["Harbour bridge reopens after storm repairs", 5], ["Library extends weekend opening hours", 3]]);
    const b = await feedWith(u.userId, "daily", [["Storm repairs done: harbour bridge reopens", 2], ["Local team wins the regional final", 30]]);
    const old = await feedWith(u.userId, "archive", [["Harbour bridge reopens after storm repairs", 24 * 10]]);

    const res = await svc.json("GET", "/v1/stories", { token: u.token });
    const stories = res.body.data;
    expect(stories).toHaveLength(3);
    const bridge = stories.find((s: any) => s.items.length === 2);
    expect(bridge.items.map((i: any) => i.id)).toEqual([b[0].id, a[0].id]);
    expect(bridge).toMatchObject({ cluster_key: a[0].id, label: b[0].title, source_count: 2, latest_published_at: b[0].published_at });
    // Older than the story window: not in any story.
    expect(stories.flatMap((s: any) => s.items.map((i: any) => i.id))).not.toContain(old[0].id);

    const briefing = await svc.json("GET", "/v1/stories/briefing", { token: u.token });
    expect(briefing.body.window_hours).toBe(24);
    expect(briefing.body.stories.map((s: any) => s.label).sort()).toEqual([b[0].title, a[1].title].sort());

    expect((await svc.json("POST", `/v1/stories/${bridge.cluster_key}/read`, { token: u.token })).body.updated).toBe(2);
    const unread = await svc.json("GET", "/v1/items?is_read=unread", { token: u.token });
    expect(unread.body.data.map((i: any) => i.id).sort()).toEqual([a[1].id, b[1].id, old[0].id].sort());
    expect((await svc.json("POST", "/v1/stories/unknown/read", { token: u.token })).status).toBe(404);
  });

  it("keeps a story's key after its first item leaves the window", async () => {
    const u = await quickUser(svc);
    const [first] = await feedWith(u.userId, "early", [["Ferry service resumes across the estuary", 24 * 7 - 1]]);
    const [second] = await feedWith(u.userId, "later", [["Estuary ferry service resumes today", 3]]);
    const keyOf = async () => (await svc.json("GET", "/v1/stories", { token: u.token })).body.data.map((s: any) => s.cluster_key);
    expect(await keyOf()).toEqual([first.id]);

    // The first report ages out of the week the stories look back on.
    const aged = new Date(Date.now() - 24 * 8 * 3600_000).toISOString();
    await svc.db.updateTable("items").set({ published_at: aged }).where("id", "=", first.id).execute();
    await svc.db.updateTable("user_items").set({ published_at: aged }).where("item_id", "=", first.id).execute();
    expect(await keyOf()).toEqual([first.id]);
    const read = await svc.json("POST", `/v1/stories/${first.id}/read`, { token: u.token });
    expect(read.status).toBe(200);
    expect(read.body.updated).toBe(1);
    expect((await svc.json("GET", `/v1/items/${second.id}?mark_read=false`, { token: u.token })).body.is_read).toBe(true);
    expect((await svc.json("GET", `/v1/items/${first.id}?mark_read=false`, { token: u.token })).body.is_read).toBe(false);
  });

  it("ignores short and common words when comparing titles", () => {
    expect([...titleTokens("The bridge is open, and the storms are over!")].sort()).toEqual(["bridge", "open", "storm"]);
  });
});

describe("similar articles", () => {
  it("ranks articles sharing the item's words and marks them read together", async () => {
    const u = await quickUser(svc);
    const [lead] = await feedWith(u.userId, "one", [["Volcano eruption closes airport in the north", 1]]);
    const [close, far] = await feedWith(u.userId, "two", [["Airport closed as volcano eruption continues", 2], ["Bakery wins bread prize", 3]]);
    await feedWith(u.userId, "three", [["Northern airport timetable changes", 4]]);
    const res = await svc.json("GET", `/v1/items/${lead.id}/similar?limit=10`, { token: u.token });
    const ids = res.body.data.map((i: any) => i.id);
    expect(ids[0]).toBe(close.id);
    expect(ids).not.toContain(far.id);
    expect(ids).not.toContain(lead.id);
    const read = await svc.json("POST", `/v1/items/${lead.id}/similar/read`, { token: u.token });
    expect(read.body.updated).toBe(ids.length);
    const unread = (await svc.json("GET", "/v1/items?is_read=unread&limit=50", { token: u.token })).body.data.map((i: any) => i.id);
    expect(unread).toContain(far.id);
    expect(unread).toContain(lead.id);
    for (const id of ids) expect(unread).not.toContain(id);
  });
});
