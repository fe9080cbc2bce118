import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { sql } from "kysely";
import { afterAll, afterEach, beforeAll, describe, expect, inject, it, vi } from "vitest";
import { openDatabase } from "../../db/database.js";
import { migrateReadingTables } from "../../db/migrations.js";
import { storeItems, subscribe, unsubscribe, upsertFeed } from "../../feeds/library.js";
import { clusterArticles } from "../../stories/cluster.js";
import { KeptArticles } from "../../stories/kept-articles.js";
import { readerStories } from "../../stories/read.js";
import { groupUngrouped } from "../../stories/store.js";
import { titleTokens } from "../../stories/terms.js";
import { freshDatabase, quickUser, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.dispose();
});

const hoursAgo = (h: number) => new Date(Date.now() - h * 3600_000).toISOString();

/** A feed the users follow, with articles `[title, hours ago, summary?]` stored as a refresh would. */
async function feedWith(userIds: string[], name: string, posts: [string, number, string?][]) {
  const feed = await upsertFeed(
    svc.db,
    `https://${name}.example.test/feed`,
    { format: "rss", title: name, website: null, description: null, avatar_url: null, artist: null, language: null, source_type: "web", items: [] },
  );
  for (const userId of userIds) await subscribe(svc.db, userId, feed, null);
  return { feed, items: await post(feed, posts) };
}

async function post(feed: Awaited<ReturnType<typeof upsertFeed>>, posts: [string, number, string?][]) {
  const stored = await storeItems(
    svc.db,
    feed,
    posts.map(([title, h, summary]) => ({
      guid: `${feed.id}-${title}`, item_type: "article" as const, title, canonical_url: null, author: null,
      published_at: hoursAgo(h), summary: summary ?? null, content: null,
      media_url: null, audio_url: null, media_mime: null, artwork_url: null, duration_seconds: null,
    })),
  );
  // New articles are grouped by a job of the queue.
  await svc.jobs.idle();
  return stored;
}

const stories = async (token: string) => (await svc.json("GET", "/v1/stories", { token })).body.data as any[];
const ids = (story: any) => story.items.map((i: any) => i.id);

describe("stories", () => {
  it("groups one event reported by three feeds, keeps unrelated articles apart, and reads a story at once", async () => {
    const u = await quickUser(svc);
    const wire = await feedWith([u.userId], "wire", [
      ["Harbour bridge reopens after storm repairs", 5, "Engineers finished replacing the damaged deck a week early."],
      ["Library extends weekend opening hours", 3],
    ]);
    const daily = await feedWith([u.userId], "daily", [
      ["Storm repairs done: harbour bridge reopens", 2, "Traffic crossed the harbour bridge again this morning."],
      ["Local team wins the regional final", 30],
    ]);
    const radio = await feedWith([u.userId], "radio", [["Traffic returns to the repaired harbour bridge", 1, "The bridge closed after last month's storm."]]);
    const old = await feedWith([u.userId], "archive", [["Harbour bridge reopens after storm repairs", 24 * 10]]);

    const all = await stories(u.token);
    const bridge = all.find((s) => s.items.length > 1);
    expect(ids(bridge)).toEqual([radio.items[0].id, daily.items[0].id, wire.items[0].id]);
    expect(bridge).toMatchObject({ cluster_key: wire.items[0].id, source_count: 3, latest_published_at: radio.items[0].published_at, is_read: false });
    expect([wire.items[0].title, daily.items[0].title, radio.items[0].title]).toContain(bridge.label);
    // The others stand alone; the archived report is older than any story.
    expect(all.filter((s) => s !== bridge).map((s) => ids(s))).toEqual(
      expect.arrayContaining([[wire.items[1].id], [daily.items[1].id]]),
    );
    expect(all.flatMap(ids)).not.toContain(old.items[0].id);
    expect(all).toHaveLength(3);

    const briefing = await svc.json("GET", "/v1/stories/briefing", { token: u.token });
    expect(briefing.body.window_hours).toBe(24);
    // The match report is 30 hours old: it started before the briefing's day.
    expect(briefing.body.stories.map((s: any) => s.cluster_key).sort()).toEqual([wire.items[0].id, wire.items[1].id].sort());

    expect((await svc.json("POST", `/v1/stories/${bridge.cluster_key}/read`, { token: u.token })).body.updated).toBe(3);
    const unread = await svc.json("GET", "/v1/items?is_read=unread", { token: u.token });
    expect(unread.body.data.map((i: any) => i.id).sort()).toEqual([wire.items[1].id, daily.items[1].id, old.items[0].id].sort());
    expect((await stories(u.token)).find((s) => s.cluster_key === bridge.cluster_key).is_read).toBe(true);
    expect((await svc.json("POST", "/v1/stories/unknown/read", { token: u.token })).status).toBe(404);
  });

  it("keeps a story's key as articles arrive and as its first article leaves the window", async () => {
    const u = await quickUser(svc);
    const early = await feedWith([u.userId], "early", [["Ferry service resumes across the estuary", 40]]);
    const key = early.items[0].id;
    const keys = async () => (await stories(u.token)).map((s) => s.cluster_key);
    expect(await keys()).toEqual([key]);

    const later = await feedWith([u.userId], "later", [["Estuary ferry service resumes today", 3]]);
    const [third] = await post(early.feed, [["Estuary ferry crossings resume on a reduced timetable", 1]]);
    expect(await keys()).toEqual([key]);
    expect(ids((await stories(u.token))[0])).toEqual([third.id, later.items[0].id, key]);

    // The first report ages out of the week stories look back on.
    const aged = hoursAgo(24 * 8);
    await svc.db.updateTable("items").set({ published_at: aged }).where("id", "=", key).execute();
    await svc.db.updateTable("user_items").set({ published_at: aged }).where("item_id", "=", key).execute();
    expect(await keys()).toEqual([key]);
    const read = await svc.json("POST", `/v1/stories/${key}/read`, { token: u.token });
    expect(read.body.updated).toBe(2);
    const isRead = async (id: string) => (await svc.json("GET", `/v1/items/${id}?mark_read=false`, { token: u.token })).body.is_read;
    expect([await isRead(later.items[0].id), await isRead(third.id), await isRead(key)]).toEqual([true, true, false]);
  });

  it("shows a reader only their own feeds' articles of a story", async () => {
    const me = await quickUser(svc);
    const other = await quickUser(svc);
    const shared = await feedWith([me.userId, other.userId], "shared", [["Comet visible to the naked eye this weekend", 4]]);
    const theirs = await feedWith([other.userId], "theirs", [["Naked eye comet this weekend: where to look", 2]]);
    const mine = await stories(me.token);
    expect(mine.map(ids)).toEqual([[shared.items[0].id]]);
    expect(mine[0]).toMatchObject({ label: shared.items[0].title, source_count: 1 });
    expect((await stories(other.token)).map(ids)).toEqual([[theirs.items[0].id, shared.items[0].id]]);
  });

  it("groups the articles stored before stories were kept when the service starts", async () => {
    const u = await quickUser(svc);
    const a = await feedWith([u.userId], "before-a", [["Orchestra announces free summer concerts in the park", 6]]);
    const b = await feedWith([u.userId], "before-b", [["Free park concerts announced by the city orchestra", 5]]);
    const key = a.items[0].id;
    await svc.db.deleteFrom("stories").where("key", "=", key).execute();
    expect((await stories(u.token)).flatMap(ids)).not.toContain(b.items[0].id);
    expect(await groupUngrouped(svc.db)).toBeGreaterThanOrEqual(2);
    expect((await stories(u.token)).map(ids)).toContainEqual([b.items[0].id, a.items[0].id]);
  });

  it("orders a reader's stories by their own feeds, and follows those feeds as they come and go", async () => {
    const u = await quickUser(svc);
    // Four times within one past hour, so only the number of sources can put a story first.
    const hour = Math.floor(Date.now() / 3600_000) * 3600_000 - 3600_000;
    const h = (minute: number) => (Date.now() - (hour + minute * 60_000)) / 3600_000;
    const wire = await feedWith([u.userId], "order-wire", [["Glacier lake spills over the valley road", h(10)]]);
    const daily = await feedWith([], "order-daily", [["Valley road flooded as the glacier lake spills over", h(20)]]);
    const lone = await feedWith([u.userId], "order-lone", [["Chess club hosts its winter open", h(40)]]);
    const bridge = wire.items[0].id;
    const view = async () => (await stories(u.token)).map((s) => [s.cluster_key, s.source_count, ids(s)]);
    expect(await view()).toEqual([[lone.items[0].id, 1, [lone.items[0].id]], [bridge, 1, [bridge]]]);

    const { subscription } = await subscribe(svc.db, u.userId, daily.feed, null);
    expect(await view()).toEqual([[bridge, 2, [daily.items[0].id, bridge]], [lone.items[0].id, 1, [lone.items[0].id]]]);

    await unsubscribe(svc.db, u.userId, [subscription.id]);
    expect(await view()).toEqual([[lone.items[0].id, 1, [lone.items[0].id]], [bridge, 1, [bridge]]]);
    const wireSub = await svc.db.selectFrom("subscriptions").select("id").where("user_id", "=", u.userId).where("feed_id", "=", wire.feed.id).executeTakeFirstOrThrow();
    await unsubscribe(svc.db, u.userId, [wireSub.id]);
    expect(await view()).toEqual([[lone.items[0].id, 1, [lone.items[0].id]]]);
  });

  it("names a story after its articles as they read now, when asked again", async () => {
    const u = await quickUser(svc);
    for (const [name, title] of [
      ["label-a", "Lifeboat crew rescues fishermen off the headland"],
      ["label-b", "Fishermen rescued off the headland by lifeboat crew"],
      ["label-c", "Headland lifeboat crew rescues three fishermen"],
    ]) {
      await feedWith([u.userId], name, [[title, 2]]);
    }
    const [story] = await stories(u.token);
    expect(story.items).toHaveLength(3);
    const named = story.items.find((i: any) => i.title === story.label);
    // The same words in another order: the same article is the most typical, under its new title.
    const retitled = story.label.split(" ").reverse().join(" ");
    await svc.db.updateTable("items").set({ title: retitled }).where("id", "=", named.id).execute();
    expect((await stories(u.token))[0].label).toBe(retitled);
  });

  it("follows a story as its articles are deleted", async () => {
    const u = await quickUser(svc);
    const hour = Math.floor(Date.now() / 3600_000) * 3600_000 - 3600_000;
    const h = (minute: number) => (Date.now() - (hour + minute * 60_000)) / 3600_000;
    const wire = await feedWith([u.userId], "gone-wire", [["Tram depot fire halts the morning service", h(10)]]);
    const daily = await feedWith([u.userId], "gone-daily", [["Morning tram service halted by depot fire", h(50)]]);
    const lone = await feedWith([u.userId], "gone-lone", [["Rowing club opens its boathouse to visitors", h(30)]]);
    const fire = wire.items[0].id;
    const view = async () => (await stories(u.token)).map((s) => [s.cluster_key, s.source_count, s.latest_published_at]);
    expect(await view()).toEqual([[fire, 2, daily.items[0].published_at], [lone.items[0].id, 1, lone.items[0].published_at]]);

    // The newer report goes: the story is told by one feed again, as of its older report.
    await svc.db.deleteFrom("items").where("id", "=", daily.items[0].id).execute();
    expect(await view()).toEqual([[lone.items[0].id, 1, lone.items[0].published_at], [fire, 1, wire.items[0].published_at]]);
    // The last one goes: the story no longer takes a place in the list.
    await svc.db.deleteFrom("items").where("id", "=", fire).execute();
    expect(await svc.db.selectFrom("reader_stories").select("story_key").where("user_id", "=", u.userId).execute()).toEqual([{ story_key: lone.items[0].id }]);
  });

  it("compares new articles with a story's words as stored now, not as last read", async () => {
    const u = await quickUser(svc);
    const lander = await feedWith([u.userId], "words-a", [["Comet lander touches down on an icy moon", 1]]);
    const key = lander.items[0].id;
    // An unrelated article: its grouping reads the lander's story as it is.
    await post(lander.feed, [["Allotment holders share a bumper marrow harvest", 0.8]]);
    // The story's words change behind the grouping's back (another service, a repair).
    await svc.db.updateTable("stories").set({ terms: JSON.stringify({ tram: 4, depot: 4, blaze: 4 }) }).where("key", "=", key).execute();
    const fire = await feedWith([u.userId], "words-b", [["Blaze at the tram depot", 0.5]]);
    const joined = await svc.db.selectFrom("story_items").select("story_key").where("item_id", "=", fire.items[0].id).executeTakeFirstOrThrow();
    expect(joined.story_key).toBe(key);
  });

  it.runIf(!!inject("postgresAdminUrl"))("keeps a reader's story when two transactions refresh it at once", async () => {
    const u = await quickUser(svc);
    const { items: [item] } = await feedWith([u.userId], "race", [["Kite festival fills the dunes with colour", 2]]);
    const refresh = sql`select reader_story_refresh(${u.userId}, ${item.id})`;
    await svc.db.deleteFrom("reader_stories").where("user_id", "=", u.userId).execute();
    let second: Promise<unknown> = Promise.resolve();
    await svc.db.transaction().execute(async (first) => {
      await refresh.execute(first);
      // The second finds no row either and waits on the first's; it must not fail once that commits.
      second = svc.db.transaction().execute((t) => refresh.execute(t));
      await new Promise((r) => setTimeout(r, 300));
    });
    await second;
    expect((await stories(u.token)).map(ids)).toEqual([[item.id]]);
  });

  it("ignores short and common words when comparing titles", () => {
    expect([...titleTokens("The bridge is open, and the storms are over!")].sort()).toEqual(["bridge", "open", "storm"]);
  });
});

describe("a reader's stories kept between requests", () => {
  let readers = 0;
  /** One story told by two feeds and a story of its own, as a new reader with feeds of their own sees them. */
  async function shownStories() {
    const u = await quickUser(svc);
    const n = ++readers;
    const wire = await feedWith([u.userId], `kept-wire-${n}`, [["Avalanche closes the mountain pass road", 3, "Snow buried the pass road overnight."]]);
    const daily = await feedWith([u.userId], `kept-daily-${n}`, [["Mountain pass road closed by avalanche", 2, "The pass road stays closed after the avalanche."]]);
    const lone = await feedWith([u.userId], `kept-lone-${n}`, [["Choir festival returns to the old town", 1]]);
    const subOf = async (feedId: string) =>
      (await svc.db.selectFrom("subscriptions").select("id").where("user_id", "=", u.userId).where("feed_id", "=", feedId).executeTakeFirstOrThrow()).id;
    const tag = (await svc.json("POST", "/v1/tags", { token: u.token, body: { name: "snow" } })).body;
    return { u, wire, daily, lone, tag, subOf, item: daily.items[0] };
  }
  type Shown = Awaited<ReturnType<typeof shownStories>>;
  const patchItem = (s: Shown, body: object) => svc.json("PATCH", `/v1/items/${s.item.id}`, { token: s.u.token, body });

  it.each<[string, (s: Shown) => Promise<unknown>]>([
    ["an article marked read", (s) => patchItem(s, { is_read: true })],
    ["an article saved", (s) => patchItem(s, { is_saved: true })],
    ["an article tagged", (s) => patchItem(s, { tag_ids: [s.tag.id] })],
    ["a note written", (s) => patchItem(s, { notes: "ask about the detour" })],
    [
      "a tag renamed",
      async (s) => {
        await svc.db.insertInto("item_tags").values({ user_id: s.u.userId, item_id: s.item.id, tag_id: s.tag.id }).execute();
        await stories(s.u.token); // kept with the old name
        await svc.json("PATCH", `/v1/tags/${s.tag.id}`, { token: s.u.token, body: { name: "winter" } });
      },
    ],
    ["a feed renamed by the reader", async (s) => svc.json("PATCH", `/v1/subscriptions/${await s.subOf(s.daily.feed.id)}`, { token: s.u.token, body: { title: "My daily" } })],
    ["a feed renaming itself", (s) => svc.db.updateTable("feeds").set({ title: "The Daily" }).where("id", "=", s.daily.feed.id).execute()],
    ["an article's text corrected", (s) => svc.db.updateTable("items").set({ summary: "The pass road reopens tomorrow." }).where("id", "=", s.item.id).execute()],
    [
      "an article retitled and given a picture by a refresh",
      (s) => svc.db.updateTable("items").set({ title: "Pass road shut by avalanche", artwork_url: "https://kept-daily.example.test/pass.jpg", content: "<p>New body</p>" }).where("id", "=", s.item.id).execute(),
    ],
    ["a feed unsubscribed", async (s) => svc.json("DELETE", `/v1/subscriptions/${await s.subOf(s.daily.feed.id)}`, { token: s.u.token })],
    ["a new article joining a shown story", (s) => post(s.lone.feed, [["Avalanche: mountain pass road closed", 0.5, "Snow buried the pass road."]])],
    ["an article deleted", (s) => svc.db.deleteFrom("items").where("id", "=", s.item.id).execute()],
    [
      "a library too large to count row by row marked read",
      async (s) => {
        // Old articles, in no story: enough of them that the change is made in one statement.
        await post(s.lone.feed, Array.from({ length: 1000 }, (_, k) => [`Archive note ${k}`, 24 * 30 + k] as [string, number]));
        await stories(s.u.token);
        await svc.json("PUT", "/v1/items", { token: s.u.token, body: { is_read: true } });
      },
    ],
  ])("answers anew after %s", async (_, change) => {
    const shown = await shownStories();
    await stories(shown.u.token);
    const before = await stories(shown.u.token);
    await change(shown);
    const after = await stories(shown.u.token);
    // As built from the database now with nothing kept, and visibly not what was kept.
    expect(after).toEqual(await readerStories(svc.db, shown.u.userId, { limit: 24 }, new KeptArticles()));
    expect(after).not.toEqual(before);
  });

  it("is not changed by another reader's changes, and answers each reader their own", async () => {
    const shown = await shownStories();
    const other = await quickUser(svc);
    await subscribe(svc.db, other.userId, shown.daily.feed, null);
    const before = await stories(shown.u.token);
    await svc.json("PATCH", `/v1/items/${shown.item.id}`, { token: other.token, body: { is_read: true, notes: "theirs" } });
    expect(await stories(shown.u.token)).toEqual(before);
    expect((await stories(other.token)).flatMap((s) => s.items).map((i: any) => [i.id, i.is_read, i.notes])).toEqual([[shown.item.id, true, "theirs"]]);
  });

  describe("as time passes", () => {
    afterEach(() => {
      vi.useRealTimers();
    });

    it("leaves out the articles that left the week and the stories that started before the briefing's day", async () => {
      const u = await quickUser(svc);
      const old = await feedWith([u.userId], "kept-old", [["Harbour crane toppled in the gale", 24 * 7 - 1]]);
      const day = await feedWith([u.userId], "kept-day", [["Museum night draws record crowds", 23]]);
      const briefing = async () => (await svc.json("GET", "/v1/stories/briefing", { token: u.token })).body.stories.map((s: any) => s.cluster_key);
      expect((await stories(u.token)).map((s) => s.cluster_key)).toEqual([day.items[0].id, old.items[0].id]);
      expect(await briefing()).toEqual([day.items[0].id]);

      vi.useFakeTimers({ toFake: ["Date"] });
      vi.setSystemTime(Date.now() + 2 * 3600_000);
      expect((await stories(u.token)).map((s) => s.cluster_key)).toEqual([day.items[0].id]);
      expect(await briefing()).toEqual([]);
    });
  });
});

describe("stories kept before each reader's view of them was", () => {
  it("are listed for their readers after the upgrade", async () => {
    const dir = mkdtempSync(join(tmpdir(), "tarvine-stories-upgrade-"));
    const fresh = await freshDatabase(dir);
    const { db, close } = openDatabase(fresh.target);
    try {
      await migrateReadingTables(db, "0022_stored_search_documents");
      const at = (h: number) => hoursAgo(h);
      await db.insertInto("feeds").values(["fa", "fb"].map((id) => ({ id, url: `https://${id}.example.test/feed`, title: id, source_type: "web", error_count: 0, history_capped: 0, created_at: at(0) }))).execute();
      const items = [["i1", "fa", 5], ["i2", "fb", 3], ["i3", "fa", 1]] as const;
      await db.insertInto("items").values(items.map(([id, feed_id, h]) => ({ id, feed_id, guid: id, item_type: "article", title: id, published_at: at(h), created_at: at(0) })) as never).execute();
      await db.insertInto("user_items").values(items.map(([item_id, feed_id, h]) => ({ user_id: "u1", item_id, feed_id, item_type: "article", published_at: at(h), is_read: 0, is_saved: 0, prefers_full_content: 0 })) as never).execute();
      await db.insertInto("stories").values([["i1", 5, 3], ["i3", 1, 1]].map(([key, first, latest]) => ({ key: key as string, first_published_at: at(first as number), latest_published_at: at(latest as number), feed_id: null, terms: "{}", created_at: at(0) }))).execute();
      await db.insertInto("story_items").values([{ item_id: "i1", story_key: "i1" }, { item_id: "i2", story_key: "i1" }, { item_id: "i3", story_key: "i3" }]).execute();

      await migrateReadingTables(db);
      const listed = await readerStories(db, "u1", { limit: 10 });
      expect(listed.map((s) => [s.cluster_key, s.source_count, s.items.map((i: any) => i.id)])).toEqual([["i3", 1, ["i3"]], ["i1", 2, ["i2", "i1"]]]);
    } finally {
      await close();
      await fresh.drop();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe("grouping articles into stories", () => {
  const at = (h: number) => new Date(Date.UTC(2026, 5, 1, 12) + h * 3600_000).toISOString();
  /** Each article comes from a feed of its own unless `feed` says otherwise. */
  const article = (id: string, title: string, h: number, summary: string | null = null, feed = id) => ({ id, feed_id: feed, title, summary, published_at: at(h) });
  const groups = (articles: ReturnType<typeof article>[]) => {
    const { assigned } = clusterArticles([], articles);
    const byKey = new Map<string, string[]>();
    for (const a of articles) byKey.set(assigned.get(a.id)!, [...(byKey.get(assigned.get(a.id)!) ?? []), a.id]);
    return [...byKey.values()].map((g) => g.sort()).sort();
  };

  it.each([
    [
      "reworded reports of one event",
      [article("a", "Wildfire forces evacuation of hillside villages", 0), article("b", "Hillside villages evacuated as wildfire spreads", 1), article("c", "Evacuation ordered: wildfire nears villages", 2)],
      [["a", "b", "c"]],
    ],
    [
      "events that share only a common word",
      [article("a", "City council approves new cycling lanes", 0), article("b", "City museum reopens its Roman gallery", 1)],
      [["a"], ["b"]],
    ],
    [
      "the same words a week apart",
      [article("a", "Heavy snow closes mountain pass", 0), article("b", "Heavy snow closes mountain pass", 24 * 7)],
      [["a"], ["b"]],
    ],
    [
      "a summary that names the event under another headline",
      [article("a", "Rail strike halts trains across the region", 0), article("b", "Commuters stranded", 1, "A rail strike halts trains across the region for a second day.")],
      [["a", "b"]],
    ],
    [
      "one feed repeating its own wording",
      [article("a", "Morning briefing: markets, weather and transport", 0, null, "desk"), article("b", "Morning briefing: markets, weather and transport", 24, null, "desk")],
      [["a"], ["b"]],
    ],
    [
      "a feed's follow-up once another feed told the story too",
      [
        article("a", "Bridge closed after barge strikes pier", 0, null, "wire"),
        article("b", "Barge strikes bridge pier, bridge closed", 1, null, "daily"),
        article("c", "Bridge pier damaged by barge: closed for a week", 3, null, "wire"),
      ],
      [["a", "b", "c"]],
    ],
    ["an article without significant words", [article("a", "!!!", 0), article("b", "The end", 0)], [["a"], ["b"]]],
  ])("%s", (_, articles, expected) => {
    expect(groups(articles)).toEqual(expected);
  });

  it("extends a stored story under its own key and keeps only its strongest words", () => {
    const first = clusterArticles([], [article("a", "Lighthouse restoration completed on the northern cape", 0)]);
    const next = clusterArticles(first.changed, [article("b", "Northern cape lighthouse restoration finished", 20), article("z", "Bakery wins bread prize", 21)]);
    expect(next.assigned).toEqual(new Map([["b", "a"], ["z", "z"]]));
    expect(next.created).toEqual(new Set(["z"]));
    const story = next.changed.find((s) => s.key === "a")!;
    expect(story).toMatchObject({ first_published_at: at(0), latest_published_at: at(20) });
    expect(story.counts.get("lighthouse")).toBe(4);
    const long = clusterArticles([], [article("x", Array.from({ length: 80 }, (_, i) => `word${i}`).join(" "), 0)]);
    expect(long.changed[0].counts.size).toBe(48);
  });
});

describe("similar articles", () => {
  it("ranks articles sharing the item's words and marks them read together", async () => {
    const u = await quickUser(svc);
    const { items: [lead] } = await feedWith([u.userId], "one", [["Volcano eruption closes airport in the north", 1]]);
    const { items: [close, far] } = await feedWith([u.userId], "two", [["Airport closed as volcano eruption continues", 2], ["Bakery wins bread prize", 3]]);
    await feedWith([u.userId], "three", [["Northern airport timetable changes", 4]]);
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
