import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import type { DB } from "../db/database.js";
import { quickUser, rss, startTestService, type TestService } from "../test/harness.js";
import { insertNewItems, subscribe, upsertFeed } from "./library.js";
import { parseFeedText } from "./parse.js";

const READERS = 3;
const FEEDS = 12;
const ITEMS = 40;

// Only PostgreSQL runs two writers at once; SQLite takes them one after another.
describe.skipIf(!inject("postgresAdminUrl"))("storing many feeds of the same readers at once", () => {
  let svc: TestService;
  beforeAll(async () => {
    svc = await startTestService();
  });
  afterAll(async () => {
    await svc?.dispose();
  });

  it("never deadlocks, whatever order the readers subscribed in", { timeout: 60_000 }, async () => {
    const readers = await Promise.all(Array.from({ length: READERS }, () => quickUser(svc)));
    const feeds = [];
    for (let f = 0; f < FEEDS; f++) {
      const url = `https://together.example.test/${f}.xml`;
      const xml = rss(`Feed ${f}`, Array.from({ length: ITEMS }, (_, i) => ({ guid: `${f}-${i}`, title: `Item ${i} of ${f}`, date: "2026-04-01T00:00:00Z" })));
      const parsed = parseFeedText(xml, url);
      const feed = await upsertFeed(svc.db, url, { ...parsed, items: [] });
      // Each feed's readers subscribed in another order, as happens in a real library.
      for (let r = 0; r < READERS; r++) await subscribe(svc.db, readers[(r + f) % READERS].userId, feed, null);
      feeds.push({ feed, items: parsed.items });
    }
    // Straight transactions, without the retry that would hide a lost deadlock.
    const outcomes = await Promise.allSettled(feeds.map(({ feed, items }) => svc.db.transaction().execute((tx) => insertNewItems(tx as unknown as DB, feed, items))));
    const lost = outcomes.flatMap((o) => (o.status === "rejected" ? [String((o.reason as { code?: string }).code ?? o.reason)] : []));
    expect(lost).toEqual([]);
    const given = await svc.db.selectFrom("user_items").select((eb) => eb.fn.countAll<number>().as("n")).where("user_id", "in", readers.map((r) => r.userId)).executeTakeFirstOrThrow();
    expect(Number(given.n)).toBe(READERS * FEEDS * ITEMS);
  });
});
