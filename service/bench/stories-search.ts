/**
 * Search and stories at library scale, on SQLite and on a private PostgreSQL server: `/v1/search`
 * and `/v1/search/articles` over a mix of queries, grouping new articles into stories (per 1,000),
 * and `/v1/stories`. One reader with 500 feeds and 200,000 articles written from a made-up
 * vocabulary, a share of them reporting events that several feeds cover. Prints p50/p99 against
 * the goals; asserts nothing.
 *
 *   npm run bench:stories-search                 # both databases, 500 feeds, 200,000 items
 *   npm run bench:stories-search -- 100 20000    # feeds, items (a smaller run)
 *   BENCH_DATABASES=sqlite npm run bench:stories-search
 */
import { mkdtempSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { sql } from "kysely";
import pg from "pg";
import type { DB } from "../src/db/database.js";
import { bodySearchText } from "../src/db/full-text.js";
import { isPostgres } from "../src/db/dialect.js";
import type { ItemRow } from "../src/db/schema.js";
import { createService } from "../src/service.js";
import { groupIntoStories, groupUngrouped } from "../src/stories/store.js";
import { startPrivatePostgres } from "../src/test/postgres-server.js";
import { postgresCpuMeter } from "./postgres-cpu.js";

const FEEDS = Number(process.argv[2] ?? 500);
const ITEMS = Number(process.argv[3] ?? 200_000);
const RUNS = Number(process.env.BENCH_SEARCH_RUNS ?? 200);
const NEW_BATCHES = 5;
const DATABASES = (process.env.BENCH_DATABASES ?? "sqlite postgres").split(/\s+/).filter(Boolean);

const GOALS = { search: 50, stories: 20, grouping: 1000 };
// Each figure is printed with the wall time and the CPU time of the service process, which
// includes SQLite's work (it runs on the main thread) but not PostgreSQL's, and the process's other
// threads (SQLite's checkpoint thread copying the log back, the garbage collector's helpers) at
// whatever moment they run, so a rare large sample may be their work. On PostgreSQL
// the requests also print the database's CPU time, and both together. On a busy machine the wall
// time is mostly waiting for a core or the disk; the CPU time is the work itself.

/** A small deterministic generator, so every run measures the same library. */
function random(seed: number) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const SYLLABLES = "ka lo mi ten sar vel dru pon fi gar mes tol bre nu sil dav ro quin har ep los tur web man".split(" ");
/** 20,000 made-up words; low ranks are drawn far more often, as in real text. */
const VOCABULARY = (() => {
  const rnd = random(7);
  const words = new Set<string>();
  while (words.size < 20_000) {
    const n = 2 + Math.floor(rnd() * 3);
    words.add(Array.from({ length: n }, () => SYLLABLES[Math.floor(rnd() * SYLLABLES.length)]).join(""));
  }
  return [...words];
})();

function writer(seed: number) {
  const rnd = random(seed);
  const word = () => VOCABULARY[Math.floor(VOCABULARY.length * rnd() ** 2.5)];
  const words = (n: number) => Array.from({ length: n }, word);
  const shuffle = <T>(xs: T[]) => xs.map((x) => [rnd(), x] as const).sort((a, b) => a[0] - b[0]).map(([, x]) => x);
  // Events last about two days of articles; a new one starts every 40 articles or so.
  const events: { words: string[]; until: number }[] = [];
  return (k: number) => {
    if (rnd() < 1 / 40) events.push({ words: Array.from({ length: 4 }, () => VOCABULARY[500 + Math.floor(rnd() * 15_000)]), until: k + 2880 });
    while (events.length && events[0].until < k) events.shift();
    const event = events.length && rnd() < 0.4 ? events[Math.floor(rnd() * events.length)] : null;
    const title = event ? shuffle([...shuffle(event.words).slice(0, 3), ...words(2)]).join(" ") : words(6).join(" ");
    const summary = [...(event ? event.words : []), ...words(14)].join(" ");
    const content = `<p class="lead">${words(20).join(" ")} <a href="https://example.test/${word()}">${words(3).join(" ")}</a>.</p>`;
    return { title: title[0].toUpperCase() + title.slice(1), summary, content };
  };
}

type Row = { item: ItemRow; feedId: string };

/**
 * Writes the library through the service's own connection, newest first and interleaved across the
 * feeds one minute apart. PostgreSQL's search index is built once after loading, not kept row by
 * row (the stored search documents are).
 */
async function fill(db: DB, userId: string) {
  const now = Date.now();
  const created = new Date(now).toISOString();
  const feedIds = Array.from({ length: FEEDS }, () => crypto.randomUUID());
  await db
    .insertInto("feeds")
    .values(feedIds.map((id, f) => ({ id, url: `https://bench.example.test/${f}.xml`, title: `Feed ${f}`, source_type: "web", created_at: created, error_count: 0, history_capped: 0 })) as never)
    .execute();
  await db
    .insertInto("subscriptions")
    .values(feedIds.map((feed_id) => ({ id: crypto.randomUUID(), user_id: userId, feed_id, created_at: created, is_pinned: 0, is_active: 1, notify_on_new: 0 })) as never)
    .execute();
  const pgDb = isPostgres(db);
  if (pgDb) await sql`drop index if exists item_search_document`.execute(db);
  const write = writer(11);
  // Generated oldest first, so that events run forward in time.
  for (let start = ITEMS - 1; start >= 0; start -= 2000) {
    const rows: Row[] = [];
    for (let k = start; k > start - 2000 && k >= 0; k--) {
      const f = k % FEEDS;
      rows.push(makeRow(feedIds[f], `${f}-${k}`, new Date(now - (k + 1) * 60_000).toISOString(), created, write(ITEMS - k)));
    }
    await insertRows(db, userId, rows);
  }
  // As the server's autovacuum would after so many inserts: statistics for the planner, and the
  // visibility map that lets index-only scans skip the tables.
  if (pgDb) {
    await sql`create index item_search_document on item_search using gin (document)`.execute(db);
    await sql`vacuum analyze`.execute(db);
  } else await sql`analyze`.execute(db);
  return { feedIds, write, now, created };
}

function makeRow(feedId: string, guid: string, at: string, created: string, text: { title: string; summary: string; content: string }): Row {
  return {
    feedId,
    item: {
      id: crypto.randomUUID(), feed_id: feedId, guid, item_type: "article", title: text.title, canonical_url: null, author: null,
      published_at: at, summary: text.summary, content: text.content, search_text: bodySearchText(text.content),
      media_url: null, audio_url: null, media_mime: null, artwork_url: null, duration_seconds: null, language: "en",
      episode_number: null, explicit: 0, platform_metadata: null, ai_summary: null, enclosures: null, categories: null,
      content_hash: null, created_at: created,
    },
  };
}

async function insertRows(db: DB, userId: string, rows: Row[]) {
  await db.transaction().execute(async (tx) => {
    for (let i = 0; i < rows.length; i += 500) {
      const part = rows.slice(i, i + 500);
      await tx.insertInto("items").values(part.map((r) => r.item)).execute();
      await tx
        .insertInto("user_items")
        .values(part.map((r, j) => ({ user_id: userId, item_id: r.item.id, feed_id: r.feedId, item_type: "article", published_at: r.item.published_at, is_read: (i + j) % 3 === 0 ? 1 : 0, is_saved: 0, prefers_full_content: 0 })) as never)
        .execute();
    }
  });
}

function percentile(sorted: number[], p: number) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

function report(name: string, times: number[], goalMs: number) {
  const sorted = [...times].sort((a, b) => a - b);
  const p99 = percentile(sorted, 99);
  const verdict = p99 < goalMs ? "meets" : "MISSES";
  console.log(`${name.padEnd(52)} p50 ${percentile(sorted, 50).toFixed(1).padStart(7)} ms   p99 ${p99.toFixed(1).padStart(7)} ms   goal p99 < ${goalMs} ms: ${verdict}`);
}

async function benchOne(kind: string) {
  const dir = mkdtempSync(join(tmpdir(), "tarvine-bench-search-"));
  let server: Awaited<ReturnType<typeof startPrivatePostgres>> | null = null;
  let database: { kind: "sqlite"; path: string } | { kind: "postgres"; url: string } = { kind: "sqlite", path: join(dir, "service.sqlite") };
  if (kind === "postgres") {
    server = await startPrivatePostgres();
    const admin = new pg.Client(server.adminUrl);
    await admin.connect();
    await admin.query("create database tarvine_bench");
    await admin.end();
    const url = new URL(server.adminUrl);
    url.pathname = "/tarvine_bench";
    database = { kind: "postgres", url: url.toString() };
  }
  const svc = await createService({ settings: { dataDir: dir, database, refreshMinutes: 0, seedDemo: false }, log: () => {} });
  try {
    console.log(`\n-- ${kind} (load average ${loadavg().map((l) => l.toFixed(2)).join(" ")})`);
    const ctx = await svc.auth.$context;
    const user = await ctx.internalAdapter.createUser({ email: "search@example.test", name: "", emailVerified: true }, { method: "admin" });
    const token = (await ctx.internalAdapter.createSession(user.id)).token;
    const db = svc.db as DB;

    let t0 = performance.now();
    const lib = await fill(db, user.id);
    console.log(`filled ${FEEDS} feeds, ${ITEMS} articles in ${((performance.now() - t0) / 1000).toFixed(1)} s`);
    t0 = performance.now();
    const grouped = await groupUngrouped(db);
    console.log(`grouped the week's ${grouped} articles into stories in ${((performance.now() - t0) / 1000).toFixed(1)} s`);
    // The story tables were filled after the statistics were taken: without them PostgreSQL's
    // planner takes a reader for a few stories and sorts all of them for every list. The server's
    // autovacuum analyses a table as soon as it has seen that many new rows; so does this.
    await sql`analyze`.execute(db);

    const meter = server ? await postgresCpuMeter(server.adminUrl, "tarvine_bench") : null;
    type Samples = { wall: number[]; cpu: number[]; db: number[] };
    const samplesOf = (): Samples => ({ wall: [], cpu: [], db: [] });
    const timed = async (into: Samples, work: () => Promise<unknown>) => {
      const database = await meter?.start();
      const t = performance.now();
      const c = process.cpuUsage();
      await work();
      into.wall.push(performance.now() - t);
      const used = process.cpuUsage(c);
      into.cpu.push((used.user + used.system) / 1000);
      if (database) into.db.push(await database());
    };
    const reportSamples = (name: string, s: Samples, goal: number) => {
      report(name, s.wall, goal);
      report("  the same, CPU time of the service process", s.cpu, goal);
      if (meter) {
        report("  the same, CPU time of the database", s.db, goal);
        report("  the same, CPU time of both together", s.cpu.map((c, i) => c + s.db[i]), goal);
      }
    };

    // New articles arrive newest of all, each batch as one refresh of many feeds would store them.
    const grouping = samplesOf();
    for (let b = 0; b < NEW_BATCHES; b++) {
      const rows: Row[] = [];
      for (let j = 0; j < 1000; j++) {
        const f = j % FEEDS;
        const at = new Date(lib.now + (b * 1000 + j) * 1000).toISOString();
        rows.push(makeRow(lib.feedIds[f], `new-${b}-${j}`, at, lib.created, lib.write(ITEMS + b * 1000 + j)));
      }
      await insertRows(db, user.id, rows);
      await timed(grouping, () => groupIntoStories(db, rows.map((r) => r.item), lib.now + (b + 1) * 1000_000));
    }
    reportSamples("grouping 1,000 new articles into stories", grouping, GOALS.grouping);

    // The client runs in this process: a timed request takes the answer's text, as it would arrive
    // over the wire, and leaves parsing it (the client's work, ~450 KB for a story list) untimed.
    const answer = async (path: string) => {
      const res = await svc.app.request(`http://127.0.0.1:39880${path}`, { headers: { authorization: `Bearer ${token}` } });
      if (res.status !== 200) throw new Error(`GET ${path}: ${res.status} ${await res.text()}`);
      return res.text();
    };
    const call = async (path: string) => JSON.parse(await answer(path));
    /** `before` runs ahead of each request, untimed (a write the request must then show). */
    const measure = async (name: string, paths: string[], goal: number, before?: (run: number) => Promise<unknown>) => {
      for (const p of paths) await call(p); // warm the caches once per query
      const samples = samplesOf();
      for (let i = 0; i < RUNS; i++) {
        await before?.(i);
        await timed(samples, () => answer(paths[i % paths.length]));
      }
      reportSamples(name, samples, goal);
    };

    // A mix of what people type: a frequent word, a middling one, a rare one, two words, a word
    // still being typed, and an event's words.
    const queries = [VOCABULARY[3], VOCABULARY[150], VOCABULARY[12_000], `${VOCABULARY[20]} ${VOCABULARY[400]}`, VOCABULARY[300].slice(0, 4), `${VOCABULARY[900]} ${VOCABULARY[1700]}`];
    for (const q of queries) {
      const { pagination } = await call(`/v1/search/articles?q=${encodeURIComponent(q)}&limit=50`);
      console.log(`  query ${JSON.stringify(q).padEnd(24)} ${pagination.total} matches`);
    }
    await measure("GET /v1/search (all kinds)", queries.map((q) => `/v1/search?q=${encodeURIComponent(q)}`), GOALS.search);
    await measure("GET /v1/search/articles (limit 50)", queries.map((q) => `/v1/search/articles?q=${encodeURIComponent(q)}&limit=50`), GOALS.search);
    const stories = await call("/v1/stories");
    console.log(`  /v1/stories: ${stories.data.length} stories, the largest told by ${Math.max(...stories.data.map((s: any) => s.source_count))} feeds`);
    await measure("GET /v1/stories", ["/v1/stories"], GOALS.stories);
    // The list as first asked for after the reader changed something it shows: built anew.
    const shown = stories.data.flatMap((s: any) => s.items.map((i: any) => i.id)) as string[];
    await measure("GET /v1/stories after marking one of its articles", ["/v1/stories"], GOALS.stories, (run) =>
      db.updateTable("user_items").set({ is_read: run % 2 }).where("user_id", "=", user.id).where("item_id", "=", shown[run % shown.length]).execute(),
    );
    console.log(`load average after: ${loadavg().map((l) => l.toFixed(2)).join(" ")}`);
    await meter?.close();
  } finally {
    await svc.close();
    await server?.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

for (const kind of DATABASES) await benchOne(kind);
