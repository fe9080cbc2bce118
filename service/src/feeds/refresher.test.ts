import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import { afterAll, beforeAll, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import type { AlertEvent } from "../events/hub.js";
import type { FeedRow } from "../db/schema.js";
import { ManualClock } from "../test/clock.js";
import { quickUser, rss, startTestService, type TestService } from "../test/harness.js";
import { Refresher } from "./refresher.js";

type Handler = (req: IncomingMessage, res: ServerResponse) => void | Promise<void>;

/**
 * A loopback feed server answering from a table of paths: it records every request with its
 * validators and how many requests it was serving at once.
 */
async function startFeedServer() {
  const routes = new Map<string, Handler>();
  const requests: { path: string; ifNoneMatch?: string; ifModifiedSince?: string }[] = [];
  let inFlight = 0;
  let maxInFlight = 0;
  const server = createServer(async (req, res) => {
    req.resume();
    requests.push({ path: req.url ?? "", ifNoneMatch: req.headers["if-none-match"], ifModifiedSince: req.headers["if-modified-since"] });
    inFlight++;
    maxInFlight = Math.max(maxInFlight, inFlight);
    res.on("close", () => inFlight--);
    const route = routes.get(req.url ?? "");
    if (route) await route(req, res);
    else res.writeHead(404).end("not found");
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
  return {
    origin,
    routes,
    requests,
    resetInFlight: () => (maxInFlight = 0),
    maxInFlight: () => maxInFlight,
    hits: (path: string) => requests.filter((r) => r.path === path).length,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}

const ITEMS = [{ guid: "a", title: "First", date: "2026-03-01T09:00:00Z" }];
const feedBody = (title: string) => rss(title, ITEMS);
/** A feed that answers 304 to its own validators and the document otherwise. */
const conditionalFeed =
  (title: string, etag: string, lastModified = "Sun, 01 Mar 2026 09:00:00 GMT"): Handler =>
  (req, res) => {
    if (req.headers["if-none-match"] === etag) return void res.writeHead(304, { etag }).end();
    res.writeHead(200, { "content-type": "application/rss+xml", etag, "last-modified": lastModified }).end(feedBody(title));
  };
const plainRss =
  (items: { guid: string; title: string; date: string }[]): Handler =>
  (_req, res) =>
    void res.writeHead(200, { "content-type": "application/rss+xml" }).end(rss("Feed", items));
const plainFeed =
  (title: string): Handler =>
  (_req, res) =>
    void res.writeHead(200, { "content-type": "application/rss+xml" }).end(feedBody(title));

let svc: TestService;
let server: Awaited<ReturnType<typeof startFeedServer>>;
let clock: ManualClock;
let refresher: Refresher;
let paths = 0;

beforeAll(async () => {
  server = await startFeedServer();
  svc = await startTestService({ fetchAllowOrigins: [server.origin] });
});
afterAll(async () => {
  await svc?.dispose();
  await server?.close();
});
beforeEach(() => {
  clock = new ManualClock();
  refresher = new Refresher(svc.db, svc.fetcher, svc.workers, svc.hub, null, { clock, periodMinutes: 30 });
});

/** Serves a feed at a fresh path and subscribes a new reader to it; answers the path and ids. */
async function subscribedFeed(handler: Handler = plainFeed("Feed")) {
  const path = `/feed-${++paths}.xml`;
  server.routes.set(path, handler);
  const user = await quickUser(svc);
  const added = await svc.json("POST", "/v1/discovery", { token: user.token, body: { url: `${server.origin}${path}` } });
  expect(added.body.status).toBe("subscribed");
  return { path, user, subscriptionId: added.body.subscription_id as string, feed: await feedAt(`${server.origin}${path}`) };
}

const feedAt = async (url: string) => (await svc.db.selectFrom("feeds").selectAll().where("url", "=", url).executeTakeFirstOrThrow()) as FeedRow;
const feedById = async (id: string) => (await svc.db.selectFrom("feeds").selectAll().where("id", "=", id).executeTakeFirstOrThrow()) as FeedRow;
const itemCount = async (feedId: string) => (await svc.db.selectFrom("items").select("id").where("feed_id", "=", feedId).execute()).length;
const minutesUntil = (iso: string | null) => Math.round((Date.parse(iso!) - clock.now()) / 60_000);

describe("conditional refresh", () => {
  it("sends the stored validators, and a 304 stores nothing and keeps them", async () => {
    const { path, feed } = await subscribedFeed(conditionalFeed("Cond", '"v1"'));
    expect(feed).toMatchObject({ etag: '"v1"', last_modified: "Sun, 01 Mar 2026 09:00:00 GMT" });
    const items = await itemCount(feed.id);
    server.requests.length = 0;
    expect(await refresher.refreshFeed(feed)).toEqual([]);
    expect(server.requests).toEqual([{ path, ifNoneMatch: '"v1"', ifModifiedSince: "Sun, 01 Mar 2026 09:00:00 GMT" }]);
    const after = await feedById(feed.id);
    expect(after).toMatchObject({ etag: '"v1"', last_modified: "Sun, 01 Mar 2026 09:00:00 GMT", error_count: 0, last_error: null });
    expect(after.last_success_at).toBe(new Date(clock.now()).toISOString());
    expect(minutesUntil(after.next_check_at)).toBe(30);
    expect(await itemCount(feed.id)).toBe(items);
  });
});

describe("failing feeds", () => {
  it.each([
    ["429 with a delay in seconds", 429, () => "7200", 120],
    ["503 with a date", 503, () => new Date(clock.now() + 3 * 60 * 60_000).toUTCString(), 180],
    ["503 asking for less than the back-off", 503, () => "5", 30],
    ["500, whose Retry-After is not for it", 500, () => "7200", 30],
  ])("defers the next check after %s", async (_name, status, retryAfter, minutes) => {
    const { path, feed } = await subscribedFeed();
    server.routes.set(path, (_req, res) => void res.writeHead(status, { "retry-after": retryAfter() }).end());
    await expect(refresher.refreshFeed(feed)).rejects.toThrow();
    const after = await feedById(feed.id);
    // The date form loses its milliseconds on the wire.
    expect(Math.abs(minutesUntil(after.next_check_at) - minutes)).toBeLessThanOrEqual(1);
    // A scheduled run before then leaves the site alone.
    const before = server.hits(path);
    clock.advance((minutes - 1) * 60_000);
    await refresher.refreshAll({ dueOnly: true });
    expect(server.hits(path)).toBe(before);
  });

  it("waits longer after each failure and starts over after a success", async () => {
    const { path, feed, user, subscriptionId } = await subscribedFeed();
    server.routes.delete(path);
    const waits: number[] = [];
    for (let attempt = 0; attempt < 4; attempt++) {
      const hits = server.hits(path);
      await refresher.refreshAll({ dueOnly: true });
      expect(server.hits(path)).toBe(hits + 1);
      const row = await feedById(feed.id);
      waits.push(minutesUntil(row.next_check_at));
      // Not fetched again a minute before it is due; fetched once it is.
      clock.advance(waits.at(-1)! * 60_000 - 60_000);
      await refresher.refreshAll({ dueOnly: true });
      expect(server.hits(path)).toBe(hits + 1);
      clock.advance(60_000);
    }
    expect(waits).toEqual([30, 60, 120, 240]);
    const failing = await svc.json("GET", `/v1/subscriptions/${subscriptionId}`, { token: user.token });
    expect(failing.body).toMatchObject({ error_count: 4, last_error: "The site answered 404 Not Found", failing_since: expect.any(String) });
    expect(Date.parse(failing.body.failing_since)).toBeLessThan(clock.now() - 7 * 60 * 60_000);

    server.routes.set(path, plainFeed("Back"));
    await refresher.refreshAll({ dueOnly: true });
    const working = await svc.json("GET", `/v1/subscriptions/${subscriptionId}`, { token: user.token });
    expect(working.body).toMatchObject({ error_count: 0, last_error: null, failing_since: null, last_success_at: new Date(clock.now()).toISOString() });
    expect(minutesUntil(working.body.next_check_at)).toBe(30);
  });

  it.each([
    ["a status", (_req: IncomingMessage, res: ServerResponse) => void res.writeHead(410).end(), "The site answered 410 Gone"],
    ["a server error", (_req: IncomingMessage, res: ServerResponse) => void res.writeHead(502).end(), "The site answered 502 Bad Gateway"],
    [
      "a web page",
      (_req: IncomingMessage, res: ServerResponse) => void res.writeHead(200, { "content-type": "text/html" }).end("<!doctype html><html><body>Hello</body></html>"),
      "Not a feed: the address returned a web page",
    ],
    [
      "plain text",
      (_req: IncomingMessage, res: ServerResponse) => void res.writeHead(200, { "content-type": "text/plain" }).end("just words"),
      "Not a feed: the address returned something other than RSS, Atom or JSON Feed",
    ],
    ["a dropped connection", (req: IncomingMessage) => void req.socket.destroy(), "The site closed the connection"],
  ])("words the failure of %s for the reader", async (_name, handler, words) => {
    const { path, feed } = await subscribedFeed();
    server.routes.set(path, handler);
    await expect(refresher.refreshFeed(feed)).rejects.toThrow();
    expect((await feedById(feed.id)).last_error).toBe(words);
  });
});

describe("fetching politely", () => {
  it("fetches one address once for all its subscribers", async () => {
    const { path, feed } = await subscribedFeed();
    for (let i = 0; i < 2; i++) {
      const other = await quickUser(svc);
      await svc.json("POST", "/v1/discovery", { token: other.token, body: { url: feed.url } });
    }
    const before = server.hits(path);
    await refresher.refreshAll();
    expect(server.hits(path)).toBe(before + 1);
  });

  it("never has more than two fetches at once on one host", async () => {
    const slow: Handler = async (_req, res) => {
      await new Promise((r) => setTimeout(r, 150));
      plainFeed("Slow")(_req, res);
    };
    for (let i = 0; i < 6; i++) await subscribedFeed(slow);
    server.resetInFlight();
    await refresher.refreshAll();
    expect(server.maxInFlight()).toBe(2);
  });
});

describe("moved feeds", () => {
  it.each([
    [301, true],
    [308, true],
    [302, false],
    [307, false],
  ])("after a %i the feed's address is updated: %s", async (status, moves) => {
    const { path, feed, user, subscriptionId } = await subscribedFeed();
    const target = `${path}.new`;
    server.routes.set(target, plainFeed("Moved"));
    server.routes.set(path, (_req, res) => void res.writeHead(status, { location: target }).end());
    const events: AlertEvent[] = [];
    const unsubscribe = svc.hub.subscribe(user.userId, (e) => events.push(e));
    const url = moves ? `${server.origin}${target}` : feed.url;
    try {
      await refresher.refreshFeed(feed);
      expect((await feedById(feed.id)).url).toBe(url);
      const sub = await svc.json("GET", `/v1/subscriptions/${subscriptionId}`, { token: user.token });
      expect(sub.body).toMatchObject({ feed_url: url, moved_from: moves ? feed.url : null });
      // Alerts may travel through the database (several instances): they arrive shortly after.
      await vi.waitFor(() =>
        expect(events.filter((e) => e.name === "feed_moved")).toEqual(
          moves ? [{ name: "feed_moved", payload: { subscription_id: subscriptionId, title: "Feed", from: feed.url, to: url } }] : [],
        ),
      );
    } finally {
      unsubscribe();
    }
    // The next refresh goes straight to where the feed lives now.
    const hits = server.hits(path);
    await refresher.refreshFeed(await feedById(feed.id));
    expect(server.hits(path)).toBe(moves ? hits : hits + 1);
    if (!moves) return;
    // The reader dismisses the notice; nothing else can be written there.
    const patch = (moved_from: unknown) => svc.json("PATCH", `/v1/subscriptions/${subscriptionId}`, { token: user.token, body: { moved_from } });
    expect((await patch("http://elsewhere.example/")).status).toBe(400);
    expect((await patch(null)).body).toMatchObject({ moved_from: null, moved_at: null, feed_url: url });
  });

  it("takes only the permanent part of a chain that turns temporary", async () => {
    const { path, feed } = await subscribedFeed();
    server.routes.set(path, (_req, res) => void res.writeHead(301, { location: `${path}.step` }).end());
    server.routes.set(`${path}.step`, (_req, res) => void res.writeHead(302, { location: `${path}.end` }).end());
    server.routes.set(`${path}.end`, plainFeed("End"));
    await refresher.refreshFeed(feed);
    expect((await feedById(feed.id)).url).toBe(`${server.origin}${path}.step`);
  });

  it("merges a feed into the stored feed it moved to, keeping every reader's subscription and item state", async () => {
    const serve = (guids: string[]) => plainRss(guids.map((g, i) => ({ guid: g, title: `Item ${g}`, date: `2026-03-0${i + 1}T09:00:00Z` })));
    const old = await subscribedFeed(serve(["shared", "old-only"]));
    const taken = await subscribedFeed(serve(["shared", "new-only"]));
    // A second reader follows both addresses, with a title and a folder only on the old one.
    const both = await quickUser(svc);
    const folder = await svc.json("POST", "/v1/folders", { token: both.token, body: { name: "Blogs" } });
    const onOld = await svc.json("POST", "/v1/discovery", { token: both.token, body: { url: old.feed.url } });
    const onNew = await svc.json("POST", "/v1/discovery", { token: both.token, body: { url: taken.feed.url } });
    await svc.json("PATCH", `/v1/subscriptions/${onOld.body.subscription_id}`, { token: both.token, body: { title: "Mine", folder_id: folder.body.id } });
    const itemOf = async (feedId: string, guid: string) =>
      (await svc.db.selectFrom("items").select("id").where("feed_id", "=", feedId).where("guid", "=", guid).executeTakeFirstOrThrow()).id;
    const oldShared = await itemOf(old.feed.id, "shared");
    const oldOnly = await itemOf(old.feed.id, "old-only");
    const newShared = await itemOf(taken.feed.id, "shared");
    const patchItem = (user: { token: string }, id: string, body: object) => svc.json("PATCH", `/v1/items/${id}`, { token: user.token, body });
    // Read and saved on the copies that go, and on the copy that stays.
    await patchItem(old.user, oldShared, { is_read: true });
    await patchItem(old.user, oldOnly, { is_saved: true, notes: "keep this" });
    const tag = await svc.json("POST", "/v1/tags", { token: old.user.token, body: { name: "Later" } });
    await patchItem(old.user, oldShared, { tag_ids: [tag.body.id] });
    await patchItem(both, oldShared, { is_saved: true });
    await patchItem(both, newShared, { is_read: true });

    const events: AlertEvent[] = [];
    const stops = [old.user, both, taken.user].map((u) => svc.hub.subscribe(u.userId, (e) => events.push(e)));
    onTestFinished(() => stops.forEach((stop) => stop()));
    server.routes.set(old.path, (_req, res) => void res.writeHead(301, { location: taken.path }).end());
    await refresher.refreshFeed(old.feed);

    expect(await svc.db.selectFrom("feeds").select("id").where("id", "=", old.feed.id).executeTakeFirst()).toBeUndefined();
    expect((await svc.db.selectFrom("items").select("guid").where("feed_id", "=", taken.feed.id).orderBy("guid").execute()).map((i) => i.guid)).toEqual([
      "new-only",
      "old-only",
      "shared",
    ]);
    const subsOf = async (user: { token: string }) =>
      (await svc.json("GET", "/v1/subscriptions?all=true&limit=15&offset=0&source_type=feed", { token: user.token })).body.data as Record<string, unknown>[];
    // The reader of the old address only now reads the surviving feed, told where it came from.
    expect(await subsOf(old.user)).toEqual([expect.objectContaining({ id: old.subscriptionId, feed_url: taken.feed.url, moved_from: old.feed.url, unread_count: 2 })]);
    // The reader of both keeps one subscription, with the title and folder chosen on the other.
    expect(await subsOf(both)).toEqual([
      expect.objectContaining({ id: onNew.body.subscription_id, title: "Mine", folder_id: folder.body.id, moved_from: old.feed.url, unread_count: 2 }),
    ]);
    expect(await subsOf(taken.user)).toEqual([expect.objectContaining({ id: taken.subscriptionId, moved_from: null, unread_count: 3 })]);
    const state = async (user: { userId: string }) =>
      Object.fromEntries(
        (
          await svc.db
            .selectFrom("user_items as u")
            .innerJoin("items as i", "i.id", "u.item_id")
            .select(["i.guid", "u.is_read", "u.is_saved", "u.notes", "u.feed_id"])
            .where("u.user_id", "=", user.userId)
            .execute()
        ).map(({ guid, ...rest }) => [guid, rest]),
      );
    const row = (is_read: number, is_saved: number, notes: string | null = null) => ({ is_read, is_saved, notes, feed_id: taken.feed.id });
    expect(await state(old.user)).toEqual({ shared: row(1, 0), "old-only": row(0, 1, "keep this"), "new-only": row(0, 0) });
    expect(await state(both)).toEqual({ shared: row(1, 1), "old-only": row(0, 0), "new-only": row(0, 0) });
    expect(await state(taken.user)).toEqual({ shared: row(0, 0), "old-only": row(0, 0), "new-only": row(0, 0) });
    // The tag given to the copy that went is on the copy that stayed.
    expect(await svc.db.selectFrom("item_tags").select(["item_id", "user_id"]).where("tag_id", "=", tag.body.id).execute()).toEqual([
      { item_id: newShared, user_id: old.user.userId },
    ]);
    // Alerts may travel through the database (several instances): they arrive shortly after, in
    // order per reader, not across readers.
    await vi.waitFor(() =>
      expect(events.filter((e) => e.name === "feed_moved").map((e) => e.payload)).toEqual(
        expect.arrayContaining([
          { subscription_id: old.subscriptionId, title: "Feed", from: old.feed.url, to: taken.feed.url },
          { subscription_id: onNew.body.subscription_id, title: "Mine", from: old.feed.url, to: taken.feed.url },
        ]),
      ),
    );
    expect(events.filter((e) => e.name === "feed_moved")).toHaveLength(2);
  });
});

describe("the subscriptions table", () => {
  it("lists failing feeds first and filters them", async () => {
    const user = await quickUser(svc);
    const follow = async (title: string, failing: boolean) => {
      const path = `/table-${++paths}.xml`;
      server.routes.set(path, plainFeed(title));
      const added = await svc.json("POST", "/v1/discovery", { token: user.token, body: { url: `${server.origin}${path}` } });
      if (failing) {
        server.routes.delete(path);
        await expect(refresher.refreshFeed(await feedAt(`${server.origin}${path}`))).rejects.toThrow();
      }
      return added.body.subscription_id as string;
    };
    await follow("Alpha", false);
    await follow("Zulu", true);
    await follow("Bravo", false);
    await follow("Yankee", true);
    const titles = async (query: string) =>
      ((await svc.json("GET", `/v1/${query}`, { token: user.token })).body.data as { title: string }[]).map((s) => s.title);
    expect(await titles("subscriptions?all=true&limit=15&offset=0&source_type=feed")).toEqual(["Yankee", "Zulu", "Alpha", "Bravo"]);
    expect(await titles("subscriptions?all=true&limit=15&offset=0&source_type=feed&failing=true")).toEqual(["Yankee", "Zulu"]);
    expect(await titles("search/feeds?q=u&limit=15&offset=0&source_type=feed&failing=true")).toEqual(["Zulu"]);
  });
});
