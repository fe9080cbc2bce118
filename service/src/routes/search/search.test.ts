import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { storeItems } from "../../feeds/library.js";
import { bodySearchText } from "../../db/full-text.js";
import { searchArticles } from "../../search/article-search.js";
import { seedFeed, quickUser, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
let u: Awaited<ReturnType<typeof quickUser>>;
beforeAll(async () => {
  svc = await startTestService();
  u = await quickUser(svc);
  await seedFeed(svc, u.userId, { title: "Garden Weekly", count: 3 });
  await seedFeed(svc, u.userId, { title: "Garden Radio", count: 2, sourceType: "podcast", itemType: "episode" });
  await seedFeed(svc, u.userId, { title: "Kitchen", count: 2 });
  await svc.json("POST", "/v1/folders", { token: u.token, body: { name: "Gardening" } });
  await svc.json("POST", "/v1/tags", { token: u.token, body: { name: "garden-ideas" } });
  await svc.json("POST", "/v1/saved-searches", { token: u.token, body: { name: "Garden unread", query_data: { query: "garden", is_read: "unread" } } });
});
afterAll(async () => {
  await svc?.dispose();
});

describe("search", () => {
  it("finds every kind of object for a word", async () => {
    const res = await svc.json("GET", "/v1/search?q=garden", { token: u.token });
    const types = new Set(res.body.data.map((r: any) => r.type));
    expect(types).toEqual(new Set(["article", "feed", "folder", "tag", "saved_search"]));
    expect(res.body.data.filter((r: any) => r.type === "feed").map((r: any) => r.data.title).sort()).toEqual(["Garden Radio", "Garden Weekly"]);
    expect((await svc.json("GET", "/v1/search?q=", { token: u.token })).body.data).toEqual([]);
  });

  it.each([
    ["/v1/search/feeds?q=garden&source_type=feed", ["Garden Weekly"]],
    ["/v1/search/feeds?q=garden&source_type=podcast", ["Garden Radio"]],
    ["/v1/search/feeds?q=GARDEN", ["Garden Radio", "Garden Weekly"]],
    ["/v1/search/folders?q=garden", ["Gardening"]],
    ["/v1/search/tags?q=ideas", ["garden-ideas"]],
    ["/v1/search/saved-searches?q=unread", ["Garden unread"]],
    ["/v1/search/feeds?q=nothing", []],
  ])("%s", async (path, names) => {
    const res = await svc.json("GET", path, { token: u.token });
    expect(res.body.data.map((r: any) => r.title ?? r.name)).toEqual(names);
    expect(res.body.pagination.has_more).toBe(false);
  });

  it("pages article results with has_more", async () => {
    const first = await svc.json("GET", "/v1/search/articles?q=garden&limit=2", { token: u.token });
    expect(first.body.data).toHaveLength(2);
    expect(first.body.has_more).toBe(true);
    const rest = await svc.json("GET", `/v1/search/articles?q=garden&limit=10&cursor=${first.body.pagination.next_cursor}`, { token: u.token });
    expect(rest.body.data).toHaveLength(3);
    expect(rest.body.has_more).toBe(false);
  });
});

describe("article search", () => {
  // Each text names the word in one place only, so the order shows which place weighs most.
  const texts = {
    title: { title: "Tomatoes in a cold spring", summary: "Notes from the allotment", content: "<p>Growing season</p>" },
    summary: { title: "Weekly digest", summary: "Also a word on tomato blight this week", content: "<p>Nothing else</p>" },
    body: { title: "Kitchen notes", summary: "Soup again", content: "<p>We planted tomatoes by the shed while the gardeners watched.</p>" },
    none: { title: "Unrelated", summary: "Bicycles", content: "<p>Chains</p>" },
  };
  let reader: Awaited<ReturnType<typeof quickUser>>;
  const ids: Record<string, string> = {};
  const search = async (q: string) => svc.json("GET", `/v1/search/articles?q=${encodeURIComponent(q)}`, { token: reader.token });
  const titles = (res: { body: any }) => res.body.data.map((r: any) => r.title);

  beforeAll(async () => {
    reader = await quickUser(svc);
    const { items } = await seedFeed(svc, reader.userId, { title: "Notebook", count: 4 });
    for (const [i, [name, text]] of Object.entries(texts).entries()) {
      // As the feed store writes an item: the body's plain text beside its markup.
      await svc.db.updateTable("items").set({ ...text, search_text: bodySearchText(text.content) }).where("id", "=", items[i].id).execute();
      ids[name] = items[i].id;
    }
    // Someone else's tomatoes are not this reader's results.
    const other = await quickUser(svc);
    const { items: theirs } = await seedFeed(svc, other.userId, { title: "Their Plot", count: 1 });
    await svc.db.updateTable("items").set({ title: "Tomatoes of their own" }).where("id", "=", theirs[0].id).execute();
  });

  it("ranks a title match above a summary match above a body mention", async () => {
    const res = await search("tomato");
    expect(res.status).toBe(200);
    expect(titles(res)).toEqual([texts.title.title, texts.summary.title, texts.body.title]);
    expect(res.body.pagination.total).toBe(3);
  });

  it.each([
    ["stems a whole word", "tomatoes", [texts.title.title, texts.summary.title, texts.body.title]],
    ["stems the body's words", "gardener watch", [texts.body.title]],
    ["takes the last word as a prefix", "cold spr", [texts.title.title]],
    ["needs every word", "tomato soup", [texts.body.title]],
    ["ignores case", "TOMATOES", [texts.title.title, texts.summary.title, texts.body.title]],
    ["finds nothing for an absent word", "aubergine", []],
  ])("%s", async (_, q, expected) => {
    expect(titles(await search(q))).toEqual(expected);
  });

  it("shows each hit as the item list shows it, without its body", async () => {
    const hits = (await search("tomato")).body.data;
    const listed = (await svc.json("GET", "/v1/items?limit=50", { token: reader.token })).body.data;
    expect(hits).toHaveLength(3);
    for (const { highlights, ...hit } of hits) {
      expect(highlights).toBeDefined();
      expect(hit).toEqual(listed.find((r: any) => r.id === hit.id));
      expect(hit).not.toHaveProperty("content");
    }
  });

  it("gives highlight ranges of the title and a marked summary snippet", async () => {
    const res = await search("tomato");
    const [first, second] = res.body.data;
    expect(first.highlights.title.map(([s, e]: [number, number]) => first.title.slice(s, e))).toEqual(["Tomatoes"]);
    expect(second.highlights.title).toEqual([]);
    const { snippet, snippet_ranges } = second.highlights;
    expect(snippet).toContain("tomato blight");
    expect(snippet).not.toMatch(/[\u0002\u0003]/);
    expect(snippet_ranges.map(([s, e]: [number, number]) => snippet.slice(s, e))).toEqual(["tomato"]);
  });

  it.each([
    ['"tomato', true],
    ["tomato*", true],
    ["-tomato", true],
    ["tomato NEAR blight", false],
    ["NEAR(tomato blight, 2)", false],
    ["(tomato", true],
    ["tomato)) OR title:x", false],
    ["AND", false],
    ["* - \" ( ) : ^ ' & | ! <->", false],
    ["\u0301 ʼ ½ 🍅", false],
    ["tomato\u0000", true],
  ])("treats %j as plain words", async (q, findsTomato) => {
    const res = await search(q);
    expect(res.status).toBe(200);
    expect(titles(res).includes(texts.title.title)).toBe(findsTomato);
  });

  it.each(["/v1/search", "/v1/search/saved-searches", "/v1/search/feeds", "/v1/search/tags"])("answers %s for a query with a NUL", async (path) => {
    const res = await svc.json("GET", `${path}?q=${encodeURIComponent("note\u0000book")}`, { token: reader.token });
    expect(res.status).toBe(200);
  });

  it("keeps the index in step when an item's text changes or the item goes", async () => {
    await svc.db.updateTable("items").set({ title: "Aubergines at last" }).where("id", "=", ids.none).execute();
    expect(titles(await search("aubergine"))).toEqual(["Aubergines at last"]);
    expect(titles(await search("unrelated"))).toEqual([]);
    await svc.db.deleteFrom("user_items").where("item_id", "=", ids.none).execute();
    await svc.db.deleteFrom("items").where("id", "=", ids.none).execute();
    expect(titles(await search("aubergine"))).toEqual([]);
  });

  it("pages by relevance and refuses a forged cursor", async () => {
    const first = await svc.json("GET", "/v1/search/articles?q=tomato&limit=2", { token: reader.token });
    expect(titles(first)).toEqual([texts.title.title, texts.summary.title]);
    const rest = await svc.json("GET", `/v1/search/articles?q=tomato&limit=2&cursor=${first.body.pagination.next_cursor}`, { token: reader.token });
    expect(titles(rest)).toEqual([texts.body.title]);
    expect(rest.body).toMatchObject({ has_more: false, pagination: { total: 3, next_cursor: null } });
    expect((await svc.json("GET", "/v1/search/articles?q=tomato&cursor=bm90IGpzb24", { token: reader.token })).status).toBe(400);
  });
});

describe("a search with more matches than it ranks", () => {
  it("ranks the newest matches only and says the list is cut short", async () => {
    const reader = await quickUser(svc);
    const { feed } = await seedFeed(svc, reader.userId, { title: "Allotment", count: 0 });
    // Stored oldest first, so the order they were stored in and their publication agree.
    const posts: [string, string | null, string | null][] = [
      ["Leeks in winter", null, null],
      ["Weekly notes", "A pot of leek soup", null],
      ["Shed diary", null, "<p>The leeks stood up to the frost.</p>"],
      ["Trenching leeks", null, null],
      ["Seed catalogue", "Nothing about that vegetable", null],
    ];
    await storeItems(
      svc.db,
      feed,
      posts.map(([title, summary, content], i) => ({
        guid: `allotment-${i}`, item_type: "article" as const, title, canonical_url: null, author: null,
        published_at: `2026-02-0${i + 1}T08:00:00.000Z`, summary, content, media_url: null, audio_url: null, media_mime: null, artwork_url: null, duration_seconds: null,
      })),
    );
    const titlesOf = (r: Awaited<ReturnType<typeof searchArticles>>) => r.hits.map((h) => h.row.title);

    const cut = await searchArticles(svc.db, reader.userId, "leek", 10, undefined, 2);
    // The two newest matches, the title match first; the older title match is past the bound.
    expect(titlesOf(cut)).toEqual(["Trenching leeks", "Shed diary"]);
    expect(cut.pagination).toMatchObject({ total: 2, capped: true, has_more: false });

    const page = await searchArticles(svc.db, reader.userId, "leek", 1, undefined, 2);
    expect(titlesOf(page)).toEqual(["Trenching leeks"]);
    const next = await searchArticles(svc.db, reader.userId, "leek", 1, page.pagination.next_cursor ?? undefined, 2);
    expect(titlesOf(next)).toEqual(["Shed diary"]);
    expect(next.pagination).toMatchObject({ has_more: false, next_cursor: null });

    const whole = await searchArticles(svc.db, reader.userId, "leek", 10, undefined, 4);
    expect(titlesOf(whole).slice(2)).toEqual(["Weekly notes", "Shed diary"]);
    expect(new Set(titlesOf(whole).slice(0, 2))).toEqual(new Set(["Trenching leeks", "Leeks in winter"]));
    expect(whole.pagination).toMatchObject({ total: 4, capped: false });
  });

  it("looks past many newer matches that other readers hold", async () => {
    const reader = await quickUser(svc);
    const other = await quickUser(svc);
    const post = (prefix: string, day: number) => ({
      guid: `${prefix}-${day}`, item_type: "article" as const, title: `Parsnip notes ${day}`, canonical_url: null, author: null,
      published_at: `2026-03-${String(day).padStart(2, "0")}T08:00:00.000Z`, summary: null, content: null,
      media_url: null, audio_url: null, media_mime: null, artwork_url: null, duration_seconds: null,
    });
    const mine = (await seedFeed(svc, reader.userId, { title: "Parsnip Patch", count: 0 })).feed;
    const theirs = (await seedFeed(svc, other.userId, { title: "Parsnip Farm", count: 0 })).feed;
    // The reader's matches are the oldest: everything newer belongs to the other reader.
    await storeItems(svc.db, mine, [1, 2, 3, 4].map((d) => post("mine", d)));
    await storeItems(svc.db, theirs, Array.from({ length: 20 }, (_, i) => post("theirs", 5 + i)));
    const days = (r: Awaited<ReturnType<typeof searchArticles>>) => r.hits.map((h) => h.row.title).sort();

    for (const [bound, expected, capped] of [
      [2, ["Parsnip notes 3", "Parsnip notes 4"], true],
      [3, ["Parsnip notes 2", "Parsnip notes 3", "Parsnip notes 4"], true],
      [4, ["Parsnip notes 1", "Parsnip notes 2", "Parsnip notes 3", "Parsnip notes 4"], false],
      [50, ["Parsnip notes 1", "Parsnip notes 2", "Parsnip notes 3", "Parsnip notes 4"], false],
    ] as const) {
      const found = await searchArticles(svc.db, reader.userId, "parsnip", 10, undefined, bound);
      expect(days(found), `bound ${bound}`).toEqual(expected);
      expect(found.pagination, `bound ${bound}`).toMatchObject({ total: expected.length, capped });
    }
  });
});

describe("the body's markup", () => {
  it("is never searchable, while its text and resolved entities are", async () => {
    const reader = await quickUser(svc);
    const { feed } = await seedFeed(svc, reader.userId, { title: "Orchard", count: 0 });
    const [item] = await storeItems(svc.db, feed, [
      {
        guid: "markup", item_type: "article", title: "Autumn notes", canonical_url: null, author: null,
        published_at: "2026-01-01T00:00:00.000Z", summary: null, media_url: null, audio_url: null, media_mime: null, artwork_url: null, duration_seconds: null,
        content: '<figure data-note="quince" class="medlar"><quincebox><a href="https://damson.example.test/">Plums</a></quincebox></figure><p>Caf&eacute; &amp; cider</p>',
      },
    ]);
    const found = async (q: string) => [
      (await svc.json("GET", `/v1/search/articles?q=${encodeURIComponent(q)}`, { token: reader.token })).body.data.map((r: any) => r.id),
      (await svc.json("GET", `/v1/items?include_body=true&q=${encodeURIComponent(q)}`, { token: reader.token })).body.data.map((r: any) => r.id),
    ];
    for (const [q, matches] of [
      ["quince", false], // attribute value
      ["quincebox", false], // tag name
      ["medlar", false], // class
      ["damson", false], // link address
      ["eacute", false], // entity name
      ["plums", true],
      ["café cider", true],
    ] as const) {
      expect(await found(q), q).toEqual(matches ? [[item.id], [item.id]] : [[], []]);
    }
  });
});

describe("saved searches", () => {
  it("creates, renames, updates the query and deletes in bulk", async () => {
    const { token } = await quickUser(svc);
    const a = await svc.json("POST", "/v1/saved-searches", { token, body: { name: "  Saved only  ", query_data: { is_saved: "true" } } });
    expect(a.status).toBe(201);
    expect(a.body).toMatchObject({ name: "Saved only", query_data: { is_saved: "true" } });
    const b = await svc.json("POST", "/v1/saved-searches", { token, body: { name: "B", query_data: {} } });
    const renamed = await svc.json("PATCH", `/v1/saved-searches/${a.body.id}`, { token, body: { name: "Renamed", query_data: { query: "x" } } });
    expect(renamed.body).toMatchObject({ name: "Renamed", query_data: { query: "x" } });
    expect((await svc.json("POST", "/v1/saved-searches", { token, body: { name: "x".repeat(65), query_data: {} } })).status).toBe(400);
    const del = await svc.json("DELETE", "/v1/saved-searches", { token, body: { search_ids: [a.body.id, b.body.id] } });
    expect(del.body.deleted).toBe(2);
    expect((await svc.json("GET", "/v1/saved-searches", { token })).body.data).toEqual([]);
  });
});
