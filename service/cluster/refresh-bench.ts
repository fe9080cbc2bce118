/**
 * Feeds refreshed per minute by one instance and by two on one private PostgreSQL, against a
 * loopback farm of distinct small feeds on fifty loopback hosts (cluster/feed-farm.ts, in this
 * process). Each run starts a fresh cluster, stores the feeds and readers' subscriptions with
 * nothing due, then makes every feed due at once: the schedule (every second on each instance)
 * claims them and the shared queue spreads the refreshes. The clock runs from that moment until
 * the last feed's refresh is stored. Each feed is fetched with its body the first time (its items
 * new to the service), then, in a second pass, answered 304. Prints both passes' rates, the ratio
 * two/one against the goal, and the duplicate fetches the farm saw (goal 0). Asserts nothing.
 *
 *   npm run bench:cluster-refresh             # 10,000 feeds
 *   npm run bench:cluster-refresh -- 2000     # a shorter run
 *
 * BENCH_CPU_PROF=<dir> writes a CPU profile of every instance there (node --cpu-prof).
 */
import pg from "pg";
import { startCluster } from "./cluster.js";
import { startFeedFarm } from "./feed-farm.js";

const FEEDS = Number(process.argv[2] ?? 10_000);
const HOSTS = 50;
const FEEDS_PER_READER = 50;
const PASS_TIMEOUT_MS = 30 * 60_000;

interface Pass {
  seconds: number;
  perMinute: number;
}

interface Run {
  instances: number;
  passes: Pass[];
  duplicates: number;
  unfetched: number;
}

/** Makes every feed due now and waits until each has been refreshed since; answers the pass's time. */
async function refreshPass(db: pg.Client, set: string, farm: Awaited<ReturnType<typeof startFeedFarm>>): Promise<Pass> {
  const before = await db.query<{ t: string }>("SELECT now()::text AS t");
  const start = performance.now();
  await db.query("UPDATE feeds SET next_check_at = NULL WHERE url LIKE $1", [`%/${set}/%`]);
  const mark = new Date(before.rows[0].t).toISOString();
  for (;;) {
    const { rows } = await db.query<{ n: string }>("SELECT count(*) AS n FROM feeds WHERE url LIKE $1 AND last_success_at >= $2", [`%/${set}/%`, mark]);
    if (Number(rows[0].n) >= FEEDS) break;
    if (performance.now() - start > PASS_TIMEOUT_MS) throw new Error(`only ${rows[0].n} of ${FEEDS} feeds refreshed in ${PASS_TIMEOUT_MS / 60_000} minutes (${farm.total()} requests)`);
    await new Promise((r) => setTimeout(r, 200));
  }
  const seconds = (performance.now() - start) / 1000;
  return { seconds, perMinute: (FEEDS / seconds) * 60 };
}

async function measure(instances: number): Promise<Run> {
  const farm = await startFeedFarm({ hosts: HOSTS, items: 4 });
  const cpuProf = process.env.BENCH_CPU_PROF;
  const cluster = await startCluster({
    instances,
    oneByOne: true,
    nodeArgs: cpuProf ? ["--cpu-prof", "--cpu-prof-dir", cpuProf] : [],
    env: {
      // Each feed is due once per pass: the period is far longer than a pass.
      TARVINE_SERVICE_REFRESH_MINUTES: "600",
      TARVINE_SERVICE_REFRESH_SCHEDULE_SECONDS: "1",
      TARVINE_SERVICE_FETCH_ALLOW_ORIGINS: farm.origins.join(","),
    },
  });
  const db = new pg.Client(cluster.databaseUrl);
  try {
    await db.connect();
    // Many readers, as a service with this many feeds has: every reader's new items are counted
    // under that reader's one version row, so a single reader of every feed would measure that row.
    const readers = Array.from({ length: Math.ceil(FEEDS / FEEDS_PER_READER) }, () => crypto.randomUUID());
    await db.query(
      `INSERT INTO "user" (id, name, email, "emailVerified") SELECT id, '', 'bench-' || id || '@example.test', true FROM unnest($1::text[]) AS u(id)`,
      [readers],
    );
    const set = `bench${instances}`;
    const ids = Array.from({ length: FEEDS }, () => crypto.randomUUID());
    const urls = ids.map((_, n) => farm.url(set, n));
    const later = new Date(Date.now() + 24 * 60 * 60_000).toISOString();
    // Stored directly and not yet due: subscribing through the API would fetch each feed first.
    await db.query(
      `INSERT INTO feeds (id, url, title, source_type, error_count, history_capped, created_at, next_check_at)
       SELECT id, url, 'Feed ' || ord, 'rss', 0, 0, now()::text, $3 FROM unnest($1::text[], $2::text[]) WITH ORDINALITY AS f(id, url, ord)`,
      [ids, urls, later],
    );
    await db.query(
      `INSERT INTO subscriptions (id, user_id, feed_id, is_pinned, is_active, notify_on_new, created_at)
       SELECT gen_random_uuid()::text, ($2::text[])[1 + (ord - 1) % $3], feed_id, 0, 1, 0, now()::text FROM unnest($1::text[]) WITH ORDINALITY AS f(feed_id, ord)`,
      [ids, readers, readers.length],
    );
    const passes = [await refreshPass(db, set, farm)];
    passes.push(await refreshPass(db, set, farm));
    const seen = farm.requests(set);
    let duplicates = 0;
    for (const times of seen.values()) duplicates += Math.max(0, times.length - passes.length);
    return { instances, passes, duplicates, unfetched: FEEDS - seen.size };
  } finally {
    await db.end().catch(() => undefined);
    await cluster.stop();
    await farm.close();
  }
}

const rate = (x: number) => `${Math.round(x).toLocaleString("en")}`.padStart(7);
console.log(`${FEEDS.toLocaleString("en")} feeds of 4 items on ${HOSTS} loopback hosts, ${FEEDS_PER_READER} feeds per reader`);
const print = (run: Run) => {
  const [first, second] = run.passes;
  console.log(
    `${run.instances === 1 ? "one instance " : "two instances"}  new items: ${rate(first.perMinute)} feeds/min (${first.seconds.toFixed(1)} s)   ` +
      `unchanged (304): ${rate(second.perMinute)} feeds/min (${second.seconds.toFixed(1)} s)   duplicate fetches ${run.duplicates}, unfetched ${run.unfetched}`,
  );
};
const one = await measure(1);
print(one);
const two = await measure(2);
print(two);
const ratio = (i: number) => (two.passes[i].perMinute / one.passes[i].perMinute).toFixed(2);
console.log(`two instances / one: ${ratio(0)}x with new items, ${ratio(1)}x unchanged (goal: >= 1.6x, 0 duplicate fetches)`);
