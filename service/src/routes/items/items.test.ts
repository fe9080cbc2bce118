import { sql } from "kysely";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { seedFeed, quickUser, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.dispose();
});

async function pageThrough(token: string, query: string, limit: number) {
  const ids: string[] = [];
  let cursor: string | null = null;
  let pages = 0;
  let last: any;
  do {
    const q: string = `${query}&limit=${limit}${cursor ? `&cursor=${encodeURIComponent(cursor)}` : ""}`;
    const res: { status: number; body: any } = await svc.json("GET", `/v1/items?${q}`, { token });
    expect(res.status).toBe(200);
    last = res.body;
    ids.push(...res.body.data.map((i: any) => i.id));
    cursor = res.body.pagination.next_cursor;
    pages++;
    expect(res.body.pagination.has_more).toBe(cursor !== null);
  } while (cursor && pages < 50);
  return { ids, pages, last };
}

describe("item lists", () => {
  it("pages by cursor without duplicates or gaps, newest first, with a stable total", async () => {
    const u = await quickUser(svc);
    // Two feeds whose items share publication times, so ordering must break ties by id.
    const a = await seedFeed(svc, u.userId, { title: "Alpha", count: 30 });
    const b = await seedFeed(svc, u.userId, { title: "Beta", count: 23 });
    const { ids, pages, last } = await pageThrough(u.token, "item_type=article", 10);
    expect(pages).toBe(6);
    expect(ids).toHaveLength(53);
    expect(new Set(ids).size).toBe(53);
    expect(new Set(ids)).toEqual(new Set([...a.items, ...b.items].map((i) => i.id)));
    expect(last.pagination).toEqual({ has_more: false, next_cursor: null, total: 53 });

    const first = await svc.json("GET", "/v1/items?limit=53", { token: u.token });
    const dates = first.body.data.map((i: any) => i.published_at);
    expect([...dates].sort().reverse()).toEqual(dates);

    const oldest = await pageThrough(u.token, "order_by=oldest", 7);
    // Ties are broken by id in the same direction, so oldest-first is exactly the reverse.
    expect(oldest.ids).toEqual([...ids].reverse());
  });

  it("carries the record fields the screens read", async () => {
    const u = await quickUser(svc);
    const { subscription } = await seedFeed(svc, u.userId, { title: "Fields", count: 1 });
    const res = await svc.json("GET", "/v1/items", { token: u.token });
    const item = res.body.data[0];
    expect(item).toMatchObject({
      item_type: "article",
      title: "Fields item 0",
      canonical_url: "https://fields.example.test/0",
      is_read: false,
      is_saved: false,
      is_global: false,
      feeds: [{ id: subscription.id, title: "Fields", source_type: "web" }],
      tags: [],
      prefers_full_content: false,
    });
    for (const key of ["author", "published_at", "ai_summary", "media_url", "audio_url", "duration_seconds", "playback_position", "platform_metadata", "notes"]) {
      expect(item).toHaveProperty(key);
    }
  });

  it("filters by read state, saved, subscription, folder, tag, source type, text and dates", async () => {
    const u = await quickUser(svc);
    const folder = await svc.json("POST", "/v1/folders", { token: u.token, body: { name: "News" } });
    const child = await svc.json("POST", "/v1/folders", { token: u.token, body: { name: "Local", parent_id: folder.body.id } });
    const web = await seedFeed(svc, u.userId, { title: "Web One", count: 4, folderId: child.body.id });
    const letters = await seedFeed(svc, u.userId, { title: "Letters", count: 3, sourceType: "newsletter" });
    const pod = await seedFeed(svc, u.userId, { title: "Pod", count: 2, sourceType: "podcast", itemType: "episode" });
    const tag = await svc.json("POST", "/v1/tags", { token: u.token, body: { name: "keep" } });
    await svc.json("PATCH", `/v1/items/${web.items[1].id}`, { token: u.token, body: { tag_ids: [tag.body.id], is_saved: true } });
    await svc.json("PATCH", "/v1/items", { token: u.token, body: { action: "mark_read", item_ids: [web.items[0].id, letters.items[0].id] } });

    const cases: [string, string[]][] = [
      ["is_read=read", [web.items[0].id, letters.items[0].id]],
      ["is_read=unread&item_type=article", [...web.items.slice(1), ...letters.items.slice(1)].map((i) => i.id)],
      ["is_saved=true", [web.items[1].id]],
      [`subscription_ids=${letters.subscription.id}`, letters.items.map((i) => i.id)],
      // A folder's list includes its subfolders.
      [`folder_ids=${folder.body.id}`, web.items.map((i) => i.id)],
      [`tag_ids=${tag.body.id}`, [web.items[1].id]],
      ["source_types=newsletter", letters.items.map((i) => i.id)],
      ["item_type=episode", pod.items.map((i) => i.id)],
      ["q=Letters%20item%202", [letters.items[2].id]],
      // Full-text search: case is ignored, the last word is a prefix, operators are only words,
      // and text without a word matches nothing.
      ["q=letters%20ITEM%202", [letters.items[2].id]],
      ["q=lett", letters.items.map((i) => i.id)],
      ["q=Pod%20OR%20Letters", []],
      ["q=%25", []],
      ["q=Body%203", []],
      ["q=Body%203&include_body=true", [web.items[3].id]],
      // Items are an hour apart from 2026-01-01T12:00Z backwards.
      ["from_date=2026-01-01T10:30:00Z&item_type=article", [web.items[0], web.items[1], letters.items[0], letters.items[1]].map((i) => i.id)],
      ["to_date=2025-12-31", []],
      [`subscription_ids=${web.subscription.id}&subscription_ids=${pod.subscription.id}&is_read=unread`, [...web.items.slice(1), ...pod.items].map((i) => i.id)],
      ["subscription_ids=00000000-0000-0000-0000-000000000000", []],
    ];
    for (const [query, expected] of cases) {
      const res = await svc.json("GET", `/v1/items?limit=100&${query}`, { token: u.token });
      expect(res.status, query).toBe(200);
      expect(new Set(res.body.data.map((i: any) => i.id)), query).toEqual(new Set(expected));
      expect(res.body.pagination.total, query).toBe(expected.length);
    }
  });

  it("never shows another user's items in lists, nor their state on a shared item", async () => {
    const owner = await quickUser(svc);
    const other = await quickUser(svc);
    const { items } = await seedFeed(svc, owner.userId, { title: "Shared", count: 2 });
    // A third reader's follow makes the feed one a global search shows.
    await seedFeed(svc, (await quickUser(svc)).userId, { title: "Shared", count: 0 });
    await svc.json("PATCH", `/v1/items/${items[0].id}`, { token: owner.token, body: { is_saved: true, notes: "mine" } });
    expect((await svc.json("GET", "/v1/items", { token: other.token })).body.data).toEqual([]);
    // Opened by id (as a global search result would be), the item carries none of the owner's state.
    const seen = await svc.json("GET", `/v1/items/${items[0].id}`, { token: other.token });
    expect(seen.body).toMatchObject({ is_global: true, is_saved: false, notes: null, is_read: false });
    expect((await svc.json("PATCH", `/v1/items/${items[0].id}`, { token: other.token, body: { is_read: true } })).status).toBe(404);
    const patch = await svc.json("PATCH", "/v1/items", { token: other.token, body: { action: "mark_read", item_ids: [items[0].id] } });
    expect(patch.body.updated).toBe(0);
    expect((await svc.json("GET", `/v1/items/${items[0].id}?mark_read=false`, { token: owner.token })).body.is_read).toBe(false);
  });
});

describe("read state and unread counts", () => {
  async function unread(token: string) {
    const s = await svc.json("GET", "/v1/sidebar", { token });
    return {
      total: s.body.total_unread as number,
      bySub: Object.fromEntries(s.body.subscriptions.map((x: any) => [x.id, x.unread_count])),
      byFolder: Object.fromEntries(s.body.folders.map((x: any) => [x.id, x.unread_count])),
    };
  }

  it("bulk marks read and unread and the sidebar counts follow", async () => {
    const u = await quickUser(svc);
    const a = await seedFeed(svc, u.userId, { title: "Counts A", count: 5 });
    const b = await seedFeed(svc, u.userId, { title: "Counts B", count: 3 });
    expect(await unread(u.token)).toMatchObject({ total: 8, bySub: { [a.subscription.id]: 5, [b.subscription.id]: 3 } });

    const r = await svc.json("PATCH", "/v1/items", {
      token: u.token,
      body: { action: "mark_read", item_ids: [a.items[0].id, a.items[1].id, b.items[0].id] },
    });
    expect(r.status).toBe(200);
    expect(r.body.message).toEqual(expect.any(String));
    expect(await unread(u.token)).toMatchObject({ total: 5, bySub: { [a.subscription.id]: 3, [b.subscription.id]: 2 } });

    await svc.json("PATCH", "/v1/items", { token: u.token, body: { action: "mark_unread", item_ids: [a.items[0].id] } });
    expect((await unread(u.token)).bySub[a.subscription.id]).toBe(4);

    // Mark everything of one feed read, then all unread again.
    const all = await svc.json("PUT", "/v1/items", { token: u.token, body: { is_read: true, subscription_ids: [a.subscription.id] } });
    expect(all.body.updated).toBe(4);
    expect(await unread(u.token)).toMatchObject({ total: 2, bySub: { [a.subscription.id]: 0, [b.subscription.id]: 2 } });
    await svc.json("PUT", "/v1/items", { token: u.token, body: { is_read: false, item_type: "article" } });
    expect((await unread(u.token)).total).toBe(8);

    // A read-state filter equal to the target changes nothing.
    expect((await svc.json("PUT", "/v1/items", { token: u.token, body: { is_read: true, is_read_filter: "read" } })).body.updated).toBe(0);
    expect((await unread(u.token)).total).toBe(8);

    // A read-state filter restricts what "mark all" touches.
    await svc.json("PATCH", "/v1/items", { token: u.token, body: { action: "save", item_ids: [b.items[2].id] } });
    await svc.json("PUT", "/v1/items", { token: u.token, body: { is_read: true, is_saved: "true" } });
    expect((await unread(u.token)).total).toBe(7);
  });

  it("marks a large library read or unread by scope with counters that match the rows", async () => {
    const u = await quickUser(svc);
    const other = await quickUser(svc);
    const big = await seedFeed(svc, u.userId, { title: "Large Library", count: 1100 });
    const small = await seedFeed(svc, u.userId, { title: "Large Small", count: 3 });
    const show = await seedFeed(svc, u.userId, { title: "Large Show", count: 2, sourceType: "podcast", itemType: "episode" });
    await svc.db.insertInto("subscriptions").values({ ...big.subscription, id: crypto.randomUUID(), user_id: other.userId }).execute();
    await svc.db
      .insertInto("user_items")
      .values(big.items.slice(0, 1000).map((i) => ({ user_id: other.userId, item_id: i.id, feed_id: i.feed_id, item_type: "article", published_at: i.published_at, is_read: 0, is_saved: 0, prefers_full_content: 0 })))
      .execute();
    /** Unread per feed and type, from the counters and from the rows themselves. */
    const counts = async (userId: string) => {
      const counters = await svc.db.selectFrom("feed_counts").select(["feed_id", "item_type", "unread", "total"]).where("user_id", "=", userId).orderBy("feed_id").orderBy("item_type").execute();
      const rows = await svc.db
        .selectFrom("user_items")
        .select(["feed_id", "item_type", sql<number>`sum(1 - is_read)`.as("unread"), sql<number>`count(*)`.as("total")])
        .where("user_id", "=", userId)
        .groupBy(["feed_id", "item_type"])
        .orderBy("feed_id")
        .orderBy("item_type")
        .execute();
      expect(counters.map((c) => ({ ...c, unread: Number(c.unread), total: Number(c.total) }))).toEqual(rows.map((r) => ({ ...r, unread: Number(r.unread), total: Number(r.total) })));
      return Object.fromEntries(counters.map((c) => [c.feed_id, Number(c.unread)]));
    };
    const put = async (body: object) => (await svc.json("PUT", "/v1/items", { token: u.token, body })).body.updated;

    expect(await put({ is_read: true, item_type: "article" })).toBe(1103);
    expect(await counts(u.userId)).toEqual({ [big.feed.id]: 0, [small.feed.id]: 0, [show.feed.id]: 2 });
    expect(await put({ is_read: false, subscription_ids: [big.subscription.id] })).toBe(1100);
    expect(await counts(u.userId)).toEqual({ [big.feed.id]: 1100, [small.feed.id]: 0, [show.feed.id]: 2 });
    // The per-row counting is back in place for ordinary changes afterwards.
    await svc.json("PATCH", `/v1/items/${big.items[5].id}`, { token: u.token, body: { is_read: true } });
    expect((await counts(u.userId))[big.feed.id]).toBe(1099);
    // A text filter is not a scope of the counters: it goes row by row and stays exact.
    expect(await put({ is_read: true, q: "Large Library item 1" })).toBeGreaterThan(100);
    await counts(u.userId);
    // Another reader of the same feed is untouched.
    expect(await counts(other.userId)).toEqual({ [big.feed.id]: 1000 });
  });

  it("keeps podcasts out of the reading total and folder totals include subfolders", async () => {
    const u = await quickUser(svc);
    const top = (await svc.json("POST", "/v1/folders", { token: u.token, body: { name: "Top" } })).body;
    const sub = (await svc.json("POST", "/v1/folders", { token: u.token, body: { name: "Sub", parent_id: top.id } })).body;
    await seedFeed(svc, u.userId, { title: "In Sub", count: 4, folderId: sub.id });
    await seedFeed(svc, u.userId, { title: "In Top", count: 1, folderId: top.id });
    await seedFeed(svc, u.userId, { title: "Show", count: 6, sourceType: "podcast", itemType: "episode", folderId: top.id });
    const c = await unread(u.token);
    expect(c.total).toBe(5);
    expect(c.byFolder).toEqual({ [top.id]: 5, [sub.id]: 4 });
    const check = await svc.json("GET", "/v1/subscriptions/check", { token: u.token });
    expect(check.body).toEqual({ feed: true, podcast: true });
  });

  it("opening an item marks it read and PATCH changes one item's state", async () => {
    const u = await quickUser(svc);
    const { items, subscription } = await seedFeed(svc, u.userId, { title: "Open", count: 2 });
    const open = await svc.json("GET", `/v1/items/${items[0].id}`, { token: u.token });
    expect(open.body).toMatchObject({ id: items[0].id, is_read: true, content: "<p>Body 0</p>" });
    expect((await unread(u.token)).bySub[subscription.id]).toBe(1);

    const notes = await svc.json("PATCH", `/v1/items/${items[1].id}`, {
      token: u.token,
      body: { notes: "x".repeat(800), is_saved: true },
    });
    expect(notes.body).toMatchObject({ notes: "x".repeat(800), is_saved: true, prefers_full_content: false, is_read: false });
    const tooLong = await svc.json("PATCH", `/v1/items/${items[1].id}`, { token: u.token, body: { notes: "y".repeat(801), is_saved: false } });
    expect(tooLong.status).toBe(400);
    expect(tooLong.body).toMatchObject({ error: "NOTES_TOO_LONG", message: "Notes must be 800 characters or less", detail: "Notes must be 800 characters or less" });
    // Refused as a whole: neither the note nor the other field changed.
    expect((await svc.json("GET", `/v1/items/${items[1].id}?mark_read=false`, { token: u.token })).body).toMatchObject({ notes: "x".repeat(800), is_saved: true });
    // 800 characters that take two UTF-16 units each are still 800 characters.
    const emoji = await svc.json("PATCH", `/v1/items/${items[1].id}`, { token: u.token, body: { notes: "📖".repeat(800) } });
    expect(emoji.status).toBe(200);
  });
});

describe("tag suggestions", () => {
  it("offers the user's tags whose words the item mentions, without those it has", async () => {
    const u = await quickUser(svc);
    const { items } = await seedFeed(svc, u.userId, { title: "Suggest", count: 1 });
    await svc.db.updateTable("items").set({ title: "Harbour news: the night bus gains two stops", summary: "<p>Weather &amp; tides</p>" }).where("id", "=", items[0].id).execute();
    const tag = async (name: string) => (await svc.json("POST", "/v1/tags", { token: u.token, body: { name } })).body.id as string;
    const harbour = await tag("harbour");
    for (const name of ["Night bus", "Weather", "Night train", "Sport"]) await tag(name);
    const before = await svc.json("GET", `/v1/items/${items[0].id}`, { token: u.token });
    expect(before.body.suggested_tags).toEqual(["harbour", "Night bus", "Weather"]);
    await svc.json("PATCH", `/v1/items/${items[0].id}`, { token: u.token, body: { tag_ids: [harbour] } });
    expect((await svc.json("GET", `/v1/items/${items[0].id}`, { token: u.token })).body.suggested_tags).toEqual(["Night bus", "Weather"]);
  });
});

describe("search beyond the library", () => {
  it("adds public feeds' matching items as global, pages them, and never shows a private feed's", async () => {
    const me = await quickUser(svc);
    const other = await quickUser(svc);
    const third = await quickUser(svc);
    const later = new Date("2026-01-03T12:00:00Z");
    const mine = await seedFeed(svc, me.userId, { title: "Glacier Mine", count: 1 });
    // Public: followed by several accounts, or listed in the catalogue.
    const theirs = await seedFeed(svc, other.userId, { title: "Glacier Theirs", count: 2, start: new Date("2026-01-02T12:00:00Z") });
    await seedFeed(svc, third.userId, { title: "Glacier Theirs", count: 0 });
    const outlet = `${svc.settings.publicOrigin}/demo/catalog/feeds/pantry-notes.xml`;
    const listed = await seedFeed(svc, other.userId, { title: "Glacier Outlet", count: 1, url: outlet, start: new Date("2026-01-02T06:00:00Z") });
    // Private, though newer than all of them: one follower, a newsletter, a token in the address.
    const lonely = await seedFeed(svc, other.userId, { title: "Glacier Lonely", count: 1, start: later });
    const letter = await seedFeed(svc, other.userId, { title: "Glacier Letter", count: 1, sourceType: "newsletter", start: later });
    const token = "https://feeds.example.test/glacier.xml?private_token=abc";
    const tokened = await seedFeed(svc, other.userId, { title: "Glacier Token", count: 1, url: token, start: later });
    await seedFeed(svc, third.userId, { title: "Glacier Token", count: 0, url: token });

    const ids: string[] = [];
    const globals: boolean[] = [];
    let cursor: string | null = null;
    do {
      const res: { body: any } = await svc.json("GET", `/v1/items?q=glacier&include_global=true&limit=1${cursor ? `&cursor=${cursor}` : ""}`, { token: me.token });
      ids.push(...res.body.data.map((i: any) => i.id));
      globals.push(...res.body.data.map((i: any) => i.is_global));
      expect(res.body.pagination.total).toBe(4);
      cursor = res.body.pagination.next_cursor;
    } while (cursor);
    expect(ids).toEqual([theirs.items[0].id, theirs.items[1].id, listed.items[0].id, mine.items[0].id]);
    expect(globals).toEqual([true, true, true, false]);

    const without = await svc.json("GET", "/v1/items?q=glacier", { token: me.token });
    expect(without.body.data.map((i: any) => i.id)).toEqual([mine.items[0].id]);
    const readOnly = await svc.json("GET", "/v1/items?q=glacier&include_global=true&is_read=read", { token: me.token });
    expect(readOnly.body.data).toEqual([]);

    const open = await svc.json("GET", `/v1/items/${theirs.items[0].id}`, { token: me.token });
    expect(open.body).toMatchObject({ id: theirs.items[0].id, is_global: true, is_read: false, feeds: [{ feed_id: theirs.feed.id }] });
    for (const hidden of [lonely, letter, tokened]) {
      expect((await svc.json("GET", `/v1/items/${hidden.items[0].id}`, { token: me.token })).status, hidden.feed.title).toBe(404);
    }
    // What a global item offers to follow is a feed the reader may follow by its id.
    const follow = await svc.json("POST", "/v1/catalog/subscribe", { token: me.token, body: { outlet_feed_id: open.body.feeds[0].id } });
    expect(follow.body).toMatchObject({ status: "subscribed", message: "Subscribed to Glacier Theirs" });
  });
});
