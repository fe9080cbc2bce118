import { createServer } from "node:http";
import { afterAll, describe, expect, inject, it } from "vitest";
import type { PostgresJobQueue } from "../../lib/postgres-job-queue.js";
import { createService, type Service } from "../../service.js";
import { quickUser, rss, startTestService, type TestService } from "../../test/harness.js";

const FEEDS = 10;
/** Feeds from this one on answer only once the test lets them: the first instance dies waiting. */
const HELD_FROM = 4;

/** A loopback origin of feeds, some of which hold their answer until `release`. */
async function holdingOrigin() {
  let release!: () => void;
  const released = new Promise<void>((resolve) => (release = resolve));
  const held = new Set<string>();
  const server = createServer((req, res) => {
    const n = Number(/^\/feed-(\d+)\.xml$/.exec(req.url ?? "")?.[1] ?? NaN);
    if (Number.isNaN(n)) return void res.writeHead(404).end();
    const answer = () => res.writeHead(200, { "content-type": "application/rss+xml" }).end(rss(`Feed ${n}`, [{ guid: `${n}`, title: `Item ${n}`, date: "2026-04-01T00:00:00Z" }]));
    if (n < HELD_FROM) return answer();
    held.add(req.url!);
    void released.then(answer);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
  return {
    origin,
    held,
    release,
    close: () => {
      release();
      return new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}

async function until<T>(probe: () => Promise<T | undefined>, ms = 60_000): Promise<T> {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error("gave up waiting");
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Only instances sharing PostgreSQL share a queue; on SQLite an interrupted import ends as failed (opml.test.ts).
describe.skipIf(!inject("postgresAdminUrl"))("an import whose instance dies", () => {
  let origin: Awaited<ReturnType<typeof holdingOrigin>>;
  let a: TestService;
  let b: Service | undefined;
  afterAll(async () => {
    await origin?.close();
    await b?.close();
    await a?.dispose();
  });

  it("is taken over by another instance and finishes once", { timeout: 120_000 }, async () => {
    origin = await holdingOrigin();
    // A short lease, so the dead instance's job is given to the other within seconds.
    const jobQueue = { kind: "postgres" as const, pollMs: 100, leaseSeconds: 3 };
    a = await startTestService({ fetchAllowOrigins: [origin.origin], jobQueue });
    const u = await quickUser(a);
    const outlines = Array.from({ length: FEEDS }, (_, n) => `<outline type="rss" text="Feed ${n}" xmlUrl="${origin.origin}/feed-${n}.xml"/>`);
    const file = `<?xml version="1.0"?><opml version="2.0"><head><title>Mine</title></head><body>${outlines.join("")}</body></opml>`;
    const form = new FormData();
    form.append("file", new Blob([file], { type: "text/x-opml" }), "feeds.opml");
    const up = await a.app.request("http://127.0.0.1:39880/v1/opml/upload", { method: "POST", headers: { authorization: `Bearer ${u.token}` }, body: form });
    expect(up.status).toBe(202);
    const importId = ((await up.json()) as { import_id: string }).import_id;

    const status = async (svc: Service) => {
      const res = await svc.app.request(`http://127.0.0.1:39880/v1/opml/status/${importId}`, { headers: { authorization: `Bearer ${u.token}` } });
      return (await res.json()) as { status: string; imported_feeds: number; failed_feeds: number; duplicate_feeds: number };
    };
    // The first instance wrote the feeds that answered, and waits on the rest.
    await until(async () => ((await status(a)).imported_feeds === HELD_FROM && origin.held.size > 0 ? true : undefined));

    // It dies: no more work taken, the job it holds never reported.
    const heardOnA: string[] = [];
    a.hub.subscribe(u.userId, (e) => heardOnA.push(e.name));
    await (a.jobs as PostgresJobQueue).abandon();
    b = await createService({ settings: { ...a.settings }, log: () => {} });
    const heardOnB: string[] = [];
    b.hub.subscribe(u.userId, (e) => heardOnB.push(e.name));
    origin.release();

    const ended = await until(async () => {
      const s = await status(b!);
      return s.status === "processing" ? undefined : s;
    });
    expect(ended).toMatchObject({ status: "completed", imported_feeds: FEEDS, failed_feeds: 0, duplicate_feeds: 0 });
    // Every feed subscribed once, and the end told once, by the instance that finished it.
    const subs = await b.db.selectFrom("subscriptions").innerJoin("feeds", "feeds.id", "subscriptions.feed_id").select("feeds.url").where("user_id", "=", u.userId).execute();
    expect(subs.map((s) => s.url).sort()).toEqual(Array.from({ length: FEEDS }, (_, n) => `${origin.origin}/feed-${n}.xml`).sort());
    const row = await b.db.selectFrom("opml_jobs").select("subscription_ids").where("id", "=", importId).executeTakeFirstOrThrow();
    expect(new Set(JSON.parse(row.subscription_ids)).size).toBe(FEEDS);
    await b.jobs.idle();
    // Told once (alerts reach a reader on any instance, so both hubs may carry it), and never failed.
    expect(heardOnB.filter((n) => n === "opml_import_complete")).toHaveLength(1);
    expect(heardOnA.filter((n) => n === "opml_import_complete").length).toBeLessThanOrEqual(1);
    expect([...heardOnA, ...heardOnB]).not.toContain("opml_import_failed");
  });
});
