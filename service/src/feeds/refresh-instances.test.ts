import { createServer } from "node:http";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { createService, type Service } from "../service.js";
import { quickUser, rss, startTestService, type TestService } from "../test/harness.js";
import { subscribe, upsertFeed } from "./library.js";

const FEEDS = 24;

/** A loopback origin of FEEDS feeds that counts every fetch of each. */
async function countingOrigin() {
  const fetches = new Map<string, number>();
  const server = createServer((req, res) => {
    const path = req.url ?? "/";
    fetches.set(path, (fetches.get(path) ?? 0) + 1);
    const n = /^\/feed-(\d+)\.xml$/.exec(path)?.[1];
    if (n === undefined) return void res.writeHead(404).end();
    res.writeHead(200, { "content-type": "application/rss+xml" }).end(rss(`Feed ${n}`, [{ guid: `${n}-1`, title: `Item of ${n}`, date: "2026-04-01T00:00:00Z" }]));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
  return { origin, fetches, close: () => new Promise<void>((resolve) => server.close(() => resolve())) };
}

/** Stores FEEDS feeds on the origin, each subscribed by two readers. */
async function subscribeAll(svc: TestService, origin: string) {
  const readers = [await quickUser(svc), await quickUser(svc)];
  for (let n = 0; n < FEEDS; n++) {
    const url = `${origin}/feed-${n}.xml`;
    const feed = await upsertFeed(svc.db, url, { format: "rss", title: `Feed ${n}`, website: null, description: null, avatar_url: null, artist: null, language: "en", source_type: "web", items: [] }, "web");
    for (const r of readers) await subscribe(svc.db, r.userId, feed, null);
  }
}

// The one instance of SQLite runs its refresh jobs in the process.
describe.skipIf(!!inject("postgresAdminUrl"))("refreshing on the schedule with the queue of the process", () => {
  it("refreshes the due feeds once, however often the schedule runs", { timeout: 60_000 }, async () => {
    const origin = await countingOrigin();
    const svc = await startTestService({ fetchAllowOrigins: [origin.origin], refreshMinutes: 60 });
    try {
      await subscribeAll(svc, origin.origin);
      const claimed = await Promise.all([svc.refresher.scheduleDue(), svc.refresher.scheduleDue()]);
      await svc.jobs.idle();
      expect(claimed.sort((x, y) => x - y)).toEqual([0, FEEDS]);
      expect(Array.from({ length: FEEDS }, (_, n) => origin.fetches.get(`/feed-${n}.xml`))).toEqual(Array(FEEDS).fill(1));
      expect(await svc.refresher.scheduleDue()).toBe(0);
    } finally {
      await svc.dispose();
      await origin.close();
    }
  });
});

// Two instances share a queue only on PostgreSQL; on SQLite a second instance is not a thing.
describe.skipIf(!inject("postgresAdminUrl"))("refreshing with two instances on one database", () => {
  let origin: Awaited<ReturnType<typeof countingOrigin>>;
  let a: TestService;
  let b: Service;
  beforeAll(async () => {
    origin = await countingOrigin();
    const shared = { fetchAllowOrigins: [origin.origin], refreshMinutes: 60, jobQueue: { kind: "postgres" as const, pollMs: 100 } };
    a = await startTestService(shared);
    // The second instance: the same database and keys, as another machine would have them.
    b = await createService({ settings: { ...a.settings }, log: () => {} });
    // Two readers subscribed to every feed: still one fetch per feed.
    await subscribeAll(a, origin.origin);
  });
  afterAll(async () => {
    await b?.close();
    await a?.dispose();
    await origin?.close();
  });

  /** Both instances run their schedule at once, twice each, and their queues drain. */
  async function bothSchedulesRun() {
    const claimed = await Promise.all([a.refresher.scheduleDue(), b.refresher.scheduleDue(), a.refresher.scheduleDue(), b.refresher.scheduleDue()]);
    await Promise.all([a.jobs.idle(), b.jobs.idle()]);
    return claimed.reduce((x, y) => x + y, 0);
  }

  const fetchCounts = () => Array.from({ length: FEEDS }, (_, n) => origin.fetches.get(`/feed-${n}.xml`) ?? 0);

  it("fetches each feed once per interval across both, and stores its items once", { timeout: 120_000 }, async () => {
    expect(await bothSchedulesRun()).toBe(FEEDS);
    expect(fetchCounts()).toEqual(Array(FEEDS).fill(1));
    const items = await a.db.selectFrom("items").select((eb) => eb.fn.countAll<number>().as("n")).executeTakeFirstOrThrow();
    expect(Number(items.n)).toBe(FEEDS);
    // Every fetch worked and was recorded as such.
    const ran = await a.db
      .selectFrom("feeds")
      .select((eb) => eb.fn.countAll<number>().as("n"))
      .where("last_success_at", "is not", null)
      .executeTakeFirstOrThrow();
    expect(Number(ran.n)).toBe(FEEDS);

    // Within the interval nothing is due, whoever asks.
    expect(await bothSchedulesRun()).toBe(0);
    expect(fetchCounts()).toEqual(Array(FEEDS).fill(1));

    // The interval passes: every feed is due again, and fetched once more.
    await a.db.updateTable("feeds").set({ next_check_at: new Date(Date.now() - 1000).toISOString() }).execute();
    expect(await bothSchedulesRun()).toBe(FEEDS);
    expect(fetchCounts()).toEqual(Array(FEEDS).fill(2));
  });
});
