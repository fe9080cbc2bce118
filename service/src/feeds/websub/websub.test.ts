import { createHmac, randomBytes } from "node:crypto";
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import { serve } from "@hono/node-server";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { AlertEvent } from "../../events/hub.js";
import type { FeedRow, WebsubSubscriptionRow } from "../../db/schema.js";
import { SealedBox } from "../../lib/sealed-box.js";
import { ManualClock } from "../../test/clock.js";
import { quickUser, startTestService, type TestService } from "../../test/harness.js";
import { startWebSubHub, type WebSubHub } from "../../test/websub-hub.js";
import { Refresher } from "../refresher.js";
import { WebSubSubscriber } from "./subscriber.js";

type Handler = (req: IncomingMessage, res: ServerResponse) => void;

let svc: TestService;
let hub: WebSubHub;
let clock: ManualClock;
let feeds: { origin: string; routes: Map<string, Handler>; hits: (path: string) => number; close(): Promise<void> };
let appServer: ReturnType<typeof serve>;
let appOrigin: string;
let paths = 0;

/** A loopback origin answering from a table of paths, counting the requests per path. */
async function startFeedServer() {
  const routes = new Map<string, Handler>();
  const hits = new Map<string, number>();
  const server = createServer((req, res) => {
    req.resume();
    const path = req.url ?? "/";
    hits.set(path, (hits.get(path) ?? 0) + 1);
    const route = routes.get(path);
    if (route) route(req, res);
    else res.writeHead(404).end("not found");
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${(server.address() as { port: number }).port}`,
    routes,
    hits: (path: string) => hits.get(path) ?? 0,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}

beforeAll(async () => {
  feeds = await startFeedServer();
  hub = await startWebSubHub();
  // The hub calls the service back over loopback, as a hub on the internet would reach it.
  let app: TestService["app"] | null = null;
  const port = await new Promise<number>((resolve) => {
    appServer = serve({ fetch: (req) => app!.fetch(req), hostname: "127.0.0.1", port: 0 }, (info) => resolve(info.port));
  });
  appOrigin = `http://127.0.0.1:${port}`;
  clock = new ManualClock();
  // Ahead of the wall clock, which stamps what a fetch records: a hub found by a fetch is due at once.
  clock.advance(60_000);
  svc = await startTestService({ fetchAllowOrigins: [feeds.origin, hub.origin], websubOrigin: appOrigin }, { clock });
  app = svc.app;
});
afterAll(async () => {
  await svc?.dispose();
  await new Promise((resolve) => appServer?.close(resolve));
  await hub?.close();
  await feeds?.close();
});
beforeEach(() => {
  hub.behaviour.deny = null;
  hub.behaviour.silent = false;
  hub.behaviour.leaseSeconds = null;
});

interface Entry {
  guid: string;
  title: string;
}

const entries = (items: Entry[]) =>
  items.map((i) => `<item><title>${i.title}</title><guid>${i.guid}</guid><link>https://example.test/${i.guid}</link><description>About ${i.title}</description></item>`).join("");

/** An RSS document announcing the hub and its own address through atom:link. */
const rssWithHub = (self: string, items: Entry[], hubUrl = hub.url) =>
  `<?xml version="1.0"?><rss version="2.0" xmlns:atom="http://www.w3.org/2005/Atom"><channel><title>Pushed</title><link>https://example.test/</link><description>d</description>` +
  `<atom:link rel="hub" href="${hubUrl}"/><atom:link rel="self" href="${self}"/>${entries(items)}</channel></rss>`;

const serveDocument = (path: string, type: string, body: string, headers: Record<string, string> = {}) =>
  feeds.routes.set(path, (_req, res) => void res.writeHead(200, { "content-type": type, ...headers }).end(body));

/** A reader subscribed (through discovery, which fetches it) to a feed served at a fresh path. */
async function followedFeed(document?: (self: string) => string, user?: { token: string; userId: string }) {
  const path = `/feed-${++paths}.xml`;
  const url = `${feeds.origin}${path}`;
  serveDocument(path, "application/rss+xml", (document ?? ((self) => rssWithHub(self, [{ guid: `${path}-1`, title: "First" }])))(url));
  const reader = user ?? (await quickUser(svc));
  const added = await svc.json("POST", "/v1/discovery", { token: reader.token, body: { url } });
  expect(added.body.status).toBe("subscribed");
  const feed = (await svc.db.selectFrom("feeds").selectAll().where("url", "=", url).executeTakeFirstOrThrow()) as FeedRow;
  return { path, url, feed, reader: { ...reader, subscriptionId: added.body.subscription_id as string } };
}

const subscriptionOf = async (feedId: string) =>
  (await svc.db.selectFrom("websub_subscriptions").selectAll().where("feed_id", "=", feedId).executeTakeFirst()) as WebsubSubscriptionRow | undefined;

/** One round of the subscriber, then the hub's verifications of what it asked. */
async function round() {
  await svc.websub.tick();
  await hub.settled();
}

/** A feed the hub has confirmed a subscription to. */
async function pushedFeed() {
  const followed = await followedFeed();
  await round();
  const row = await subscriptionOf(followed.feed.id);
  expect(row?.state).toBe("active");
  return { ...followed, callback: `${appOrigin}/websub/${row!.callback_id}` };
}

const storedGuids = async (feedId: string) => (await svc.db.selectFrom("items").select("guid").where("feed_id", "=", feedId).execute()).map((r) => r.guid).sort();

describe("discovering the hub", () => {
  const HUB = "https://hub.example.test/";
  const SELF = "https://publisher.example.test/feed";
  it.each([
    ["an Atom link", "application/atom+xml", () => `<?xml version="1.0"?><feed xmlns="http://www.w3.org/2005/Atom"><title>A</title><id>urn:a</id><updated>2026-03-01T00:00:00Z</updated><link rel="hub" href="${HUB}"/><link rel="self" href="${SELF}"/></feed>`, {}, { hub: HUB, topic: SELF }],
    ["an RSS atom:link", "application/rss+xml", () => rssWithHub(SELF, [], HUB), {}, { hub: HUB, topic: SELF }],
    ["a JSON Feed's hubs", "application/feed+json", () => JSON.stringify({ version: "https://jsonfeed.org/version/1.1", title: "J", feed_url: SELF, hubs: [{ type: "WebSub", url: HUB }], items: [] }), {}, { hub: HUB, topic: SELF }],
    ["the Link header", "application/rss+xml", () => rssWithHub("", []).replace(/<atom:link[^>]*>/g, ""), { link: `<${HUB}>; rel="hub", <${SELF}>; rel="self"` }, { hub: HUB, topic: SELF }],
    ["the Link header over the document's links", "application/rss+xml", () => rssWithHub(SELF, [], "https://other-hub.example.test/"), { link: `<${HUB}>; rel="hub"` }, { hub: HUB, topic: SELF }],
    ["a hub without a self link, for the address fetched", "application/rss+xml", () => rssWithHub("", [], HUB).replace(/<atom:link rel="self"[^>]*>/, ""), {}, { hub: HUB, topic: "FETCHED" }],
    ["no hub", "application/rss+xml", () => rssWithHub(SELF, []).replace(/<atom:link rel="hub"[^>]*>/, ""), {}, null],
    ["a hub that is no web address", "application/rss+xml", () => rssWithHub(SELF, [], "mailto:hub@example.test"), {}, null],
  ])("records the hub and topic announced by %s", async (_name, type, body, headers, expected) => {
    const path = `/discovered-${++paths}`;
    serveDocument(path, type, body(), headers as Record<string, string>);
    const reader = await quickUser(svc);
    const added = await svc.json("POST", "/v1/discovery", { token: reader.token, body: { url: `${feeds.origin}${path}` } });
    expect(added.body.status).toBe("subscribed");
    const feed = await svc.db.selectFrom("feeds").select("id").where("url", "=", `${feeds.origin}${path}`).executeTakeFirstOrThrow();
    const row = await subscriptionOf(feed.id);
    if (expected === null) return void expect(row).toBeUndefined();
    const topic = expected.topic === "FETCHED" ? `${feeds.origin}${path}` : expected.topic;
    expect(row).toMatchObject({ hub: expected.hub, topic, state: "idle" });
    expect(row!.callback_id).not.toContain(feed.id);
  });
});

describe("subscribing and pushed content", () => {
  it("subscribes with a secret of its own, is verified, and stores pushed content as a fetched document, without fetching", async () => {
    const { url, path, feed, reader } = await followedFeed();
    await round();
    const asked = hub.requests.filter((r) => r.topic === url);
    expect(asked).toHaveLength(1);
    expect(asked[0]).toMatchObject({ mode: "subscribe", leaseSeconds: 864000 });
    expect(asked[0].callback.startsWith(`${appOrigin}/websub/`)).toBe(true);
    expect(asked[0].secret).toMatch(/^[A-Za-z0-9_-]{40,}$/);
    expect(hub.verifications.filter((v) => v.topic === url)).toEqual([{ mode: "subscribe", topic: url, callback: asked[0].callback, status: 200, confirmed: true }]);
    const row = await subscriptionOf(feed.id);
    expect(row).toMatchObject({ state: "active", reason: null });
    expect(Date.parse(row!.lease_ends_at!) - clock.now()).toBe(864000 * 1000);
    // The secret is kept sealed, never as the hub was given it.
    expect(row!.secret).not.toContain(asked[0].secret!);

    const events: AlertEvent[] = [];
    const unsubscribeEvents = svc.hub.subscribe(reader.userId, (e) => events.push(e));
    const fetched = feeds.hits(path);
    const statuses = await hub.publish(url, rssWithHub(url, [{ guid: `${path}-1`, title: "First" }, { guid: `${path}-2`, title: "Pushed news" }]));
    expect(statuses).toEqual([202]);
    // Through the database's notifications on PostgreSQL, so it may arrive a moment later.
    await expect.poll(() => events).toContainEqual({ name: "new_articles", payload: { [reader.subscriptionId]: { count: 1, last_update: expect.any(String) } } });
    unsubscribeEvents();
    expect(feeds.hits(path)).toBe(fetched);
    expect(await storedGuids(feed.id)).toEqual([`${path}-1`, `${path}-2`]);
    const list = await svc.json("GET", `/v1/items?subscription_id=${reader.subscriptionId}`, { token: reader.token });
    expect(list.body.data.map((i: { title: string }) => i.title)).toContain("Pushed news");
  });

  it("makes each request to a hub once, whichever instance's round claims it", async () => {
    const { url } = await followedFeed();
    const other = new WebSubSubscriber(svc.db, svc.fetcher, new SealedBox(randomBytes(32)), svc.refresher, { callbackOrigin: appOrigin, clock });
    await Promise.all([svc.websub.tick(), other.tick(), svc.websub.tick()]);
    await hub.settled();
    expect(hub.requests.filter((r) => r.topic === url)).toHaveLength(1);
  });

  it("sends nothing to a hub on a private address, and keeps why", async () => {
    const { feed } = await followedFeed((self) => rssWithHub(self, [], "http://127.0.0.1:9/hub"));
    await round();
    expect(await subscriptionOf(feed.id)).toMatchObject({ state: "idle", reason: expect.stringMatching(/not allowed/) });
    expect(await svc.websub.pushed(feed.id)).toBe(false);
  });

  it("records a denial with its reason and keeps polling", async () => {
    hub.behaviour.deny = "Topic not served here";
    const { feed } = await followedFeed();
    await round();
    expect(await subscriptionOf(feed.id)).toMatchObject({ state: "denied", reason: "Topic not served here", lease_ends_at: null });
    expect(await svc.websub.pushed(feed.id)).toBe(false);
  });
});

describe("the callback address is hostile ground", () => {
  const signed = (secret: string, body: string, method = "sha256") => `${method}=${createHmac(method, secret).update(body).digest("hex")}`;
  it.each([
    ["signed with sha1", { signature: "valid", method: "sha1" }, true],
    ["signed with sha384", { signature: "valid", method: "sha384" }, true],
    ["signed with sha512", { signature: "valid", method: "sha512" }, true],
    ["signed with another key", { signature: "forged" }, false],
    ["not signed", { signature: "none" }, false],
    ["signed with an unknown method", { signature: "none", headers: { "x-hub-signature": "md5=00112233445566778899aabbccddeeff" } }, false],
    ["carrying a signature of other content", { signature: "none", replay: true }, false],
    ["for another topic", { signature: "valid", headers: { link: '<https://elsewhere.example.test/feed>; rel="self"' } }, false],
    ["that is no feed", { signature: "valid", notAFeed: true }, false],
  ] as const)("acknowledges content %s and stores it only when the signature holds", async (_name, opts, stored) => {
    const { url, path, feed, callback } = await pushedFeed();
    const secret = hub.subscribers.get(callback)!.secret!;
    const body = "notAFeed" in opts ? `<html><body>${path}-new</body></html>` : rssWithHub(url, [{ guid: `${path}-new`, title: "Pushed" }]);
    const headers: Record<string, string> = { ...("headers" in opts ? opts.headers : {}) };
    if ("replay" in opts) headers["x-hub-signature"] = signed(secret, rssWithHub(url, []));
    const status = await hub.deliver(callback, Buffer.from(body), secret, { ...opts, headers } as Parameters<WebSubHub["deliver"]>[3]);
    expect(status).toBe(202);
    expect((await storedGuids(feed.id)).includes(`${path}-new`)).toBe(stored);
  });

  it("refuses unknown callback addresses and content beyond the bound, and takes a document larger than an API body", async () => {
    const { url, path, feed, callback } = await pushedFeed();
    const secret = hub.subscribers.get(callback)!.secret!;
    const unknown = `${appOrigin}/websub/${randomBytes(24).toString("base64url")}`;
    expect(await hub.deliver(unknown, Buffer.from(rssWithHub(url, [])), secret)).toBe(404);
    // The feed's own id is no callback address.
    expect(await hub.deliver(`${appOrigin}/websub/${feed.id}`, Buffer.from(rssWithHub(url, [])), secret)).toBe(404);
    const huge = Buffer.alloc(6 * 1024 * 1024, " ");
    expect(await hub.deliver(callback, huge, secret)).toBe(413);
    const large = rssWithHub(url, [{ guid: `${path}-large`, title: "Large" }]).replace("<channel>", `<channel><!--${"x".repeat(2 * 1024 * 1024)}-->`);
    expect(await hub.deliver(callback, Buffer.from(large), secret)).toBe(202);
    expect(await storedGuids(feed.id)).toContain(`${path}-large`);
  });

  it.each([
    ["an unknown callback address", (row: WebsubSubscriptionRow) => ({ id: "x".repeat(32), topic: row.topic, mode: "subscribe" })],
    ["another topic", (row: WebsubSubscriptionRow) => ({ id: row.callback_id, topic: "https://elsewhere.example.test/feed", mode: "subscribe" })],
    ["a subscription nobody asked for just now", (row: WebsubSubscriptionRow) => ({ id: row.callback_id, topic: row.topic, mode: "subscribe" })],
    ["an unsubscription nobody asked for", (row: WebsubSubscriptionRow) => ({ id: row.callback_id, topic: row.topic, mode: "unsubscribe" })],
    ["a denial of another topic", (row: WebsubSubscriptionRow) => ({ id: row.callback_id, topic: "https://elsewhere.example.test/feed", mode: "denied" })],
  ])("refuses a verification for %s", async (_name, make) => {
    const { feed } = await pushedFeed();
    const before = await subscriptionOf(feed.id);
    const q = make(before!);
    const query = new URLSearchParams({ "hub.mode": q.mode, "hub.topic": q.topic, "hub.challenge": "echo-me", "hub.lease_seconds": "60" });
    const res = await svc.call("GET", `/websub/${q.id}?${query}`);
    expect(res.status).toBe(404);
    expect(res.headers.get("content-security-policy")).toContain("sandbox");
    expect(await res.text()).not.toContain("echo-me");
    expect(await subscriptionOf(feed.id)).toEqual(before);
  });
});

describe("leases and polling", () => {
  it("renews before the lease ends, and keeps the feed pushed meanwhile", async () => {
    hub.behaviour.leaseSeconds = 1000;
    const { url, feed } = await pushedFeed();
    clock.advance(790_000);
    await round();
    expect(hub.requests.filter((r) => r.topic === url)).toHaveLength(1);
    clock.advance(20_000);
    await round();
    const asked = hub.requests.filter((r) => r.topic === url);
    expect(asked.map((r) => r.mode)).toEqual(["subscribe", "subscribe"]);
    expect(asked[1].callback).toBe(asked[0].callback);
    const row = await subscriptionOf(feed.id);
    expect(row?.state).toBe("active");
    expect(Date.parse(row!.lease_ends_at!) - clock.now()).toBe(1000 * 1000);
    expect(await svc.websub.pushed(feed.id)).toBe(true);
  });

  it("takes no lease longer than a year, whatever the hub grants", async () => {
    hub.behaviour.leaseSeconds = 10 ** 13;
    const { feed } = await pushedFeed();
    const row = await subscriptionOf(feed.id);
    expect(Date.parse(row!.lease_ends_at!) - clock.now()).toBe(365 * 24 * 60 * 60 * 1000);
  });

  it("unsubscribes once the last reader leaves, and refuses what the hub sends after", async () => {
    const first = await pushedFeed();
    const second = await quickUser(svc);
    const again = await svc.json("POST", "/v1/discovery", { token: second.token, body: { url: first.url } });
    expect(again.body.status).toBe("subscribed");
    expect((await svc.call("DELETE", `/v1/subscriptions/${first.reader.subscriptionId}`, { token: first.reader.token })).status).toBe(200);
    await round();
    expect(hub.requests.filter((r) => r.topic === first.url).map((r) => r.mode)).toEqual(["subscribe"]);
    expect((await svc.call("DELETE", `/v1/subscriptions/${again.body.subscription_id}`, { token: second.token })).status).toBe(200);
    await round();
    expect(hub.requests.filter((r) => r.topic === first.url).map((r) => r.mode)).toEqual(["subscribe", "unsubscribe"]);
    expect(hub.verifications.filter((v) => v.topic === first.url).map((v) => [v.mode, v.confirmed])).toEqual([
      ["subscribe", true],
      ["unsubscribe", true],
    ]);
    expect(await subscriptionOf(first.feed.id)).toBeUndefined();
    expect(await hub.deliver(first.callback, Buffer.from(rssWithHub(first.url, [])), "any")).toBe(404);
  });

  it("polls a pushed feed once a day, and at the usual period again once the lease lapses", async () => {
    const refresher = new Refresher(svc.db, svc.fetcher, svc.workers, svc.hub, null, { clock, periodMinutes: 30 });
    refresher.usePush(svc.websub);
    hub.behaviour.leaseSeconds = 3600;
    const { feed } = await followedFeed();
    const minutesToCheck = async () => {
      const row = await svc.db.selectFrom("feeds").select("next_check_at").where("id", "=", feed.id).executeTakeFirstOrThrow();
      return Math.round((Date.parse(row.next_check_at!) - clock.now()) / 60_000);
    };
    await refresher.refreshFeed(feed);
    expect(await minutesToCheck()).toBe(30);
    await round();
    await refresher.refreshFeed(feed);
    expect(await minutesToCheck()).toBe(24 * 60);
    // The hub stops answering: the renewal goes unconfirmed and the lease runs out.
    hub.behaviour.silent = true;
    clock.advance(3000_000);
    await round();
    expect(await svc.websub.pushed(feed.id)).toBe(true);
    clock.advance(601_000);
    await round();
    expect(await svc.websub.pushed(feed.id)).toBe(false);
    expect(await minutesToCheck()).toBeLessThanOrEqual(0);
    await refresher.refreshFeed(feed);
    expect(await minutesToCheck()).toBe(30);
  });
});
