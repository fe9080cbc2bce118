import pg from "pg";
import type { Cluster } from "../cluster.js";
import { IMPORT_ENDED, signUpAndSignIn, uploadOpml, waitForImport } from "../client.js";
import type { FeedFarm } from "../feed-farm.js";
import type { ClusterCheck } from "./check.js";
import { type FetchRule, judgeFetches, observationEnd } from "./fetch-rule.js";

const FEEDS = 1000;
const SET = "refresh";
/**
 * A refresh period of half a minute with the schedule run every second. The lag allows the queue
 * to hand a claimed feed to a worker while a whole period's feeds (all 1,000 at once, the first
 * time) wait for the instances' places, on a machine other work shares.
 */
const RULE: FetchRule = { periodMs: 30_000, scheduleMs: 1_000, lagMs: 12_000, intervals: 3 };

/**
 * 1,000 feeds subscribed through the balancer, some by three readers, 200 by two: over three
 * refresh periods, with the schedule running on all three instances, the origin sees each feed
 * fetched once per period, however many instances and subscribers it has (fetch-rule.ts states
 * the rule exactly). Its readers' subscriptions are removed at the end, so the later checks run
 * without these feeds' refreshes.
 */
export const everyFeedOncePerInterval: ClusterCheck = {
  name: "every feed fetched once per interval across the instances",
  env: {
    TARVINE_SERVICE_REFRESH_MINUTES: String(RULE.periodMs / 60_000),
    TARVINE_SERVICE_REFRESH_SCHEDULE_SECONDS: String(RULE.scheduleMs / 1000),
  },
  async run(cluster: Cluster, log, farm: FeedFarm) {
    const urls = Array.from({ length: FEEDS }, (_, n) => farm.url(SET, n));
    const paths = urls.map((u) => new URL(u).pathname);
    const [one, two, three] = cluster.instances.map((i) => i.origin);
    const readers = [await signUpAndSignIn(one, cluster.origin), await signUpAndSignIn(two, cluster.origin), await signUpAndSignIn(three, cluster.origin)];
    // Everything for the first reader; 200 feeds for each of the others, 100 of them shared by all three.
    const files = [urls, urls.slice(0, 200), urls.slice(100, 300)];
    const imports = await Promise.all(readers.map((r, i) => uploadOpml(cluster.origin, r.token, files[i])));
    const ended = await Promise.all(imports.map((id, i) => waitForImport(cluster.origin, readers[i].token, id, (s) => IMPORT_ENDED.has(s.status), 300_000)));
    ended.forEach((s, i) => {
      if (s.status !== "completed" || s.imported_feeds !== files[i].length) throw new Error(`reader ${i + 1}'s import ended ${JSON.stringify({ ...s, failed_feeds_log: s.failed_feeds_log.slice(0, 3) })}`);
    });
    log(`three readers subscribed to ${FEEDS} feeds (${farm.requests(SET).size} fetched by the imports)`);

    const db = new pg.Client(cluster.databaseUrl);
    await db.connect();
    try {
      const since = Date.now();
      const firstDue = since + RULE.periodMs + RULE.scheduleMs + RULE.lagMs;
      // Waits for every feed's first fetch (or for the time it was due at the latest), then for
      // the windows of all of them to close.
      while (Date.now() < firstDue && paths.some((p) => !farm.requests(SET).get(p)?.some((t) => t >= since))) await sleep(500);
      const firsts = paths.map((p) => farm.requests(SET).get(p)?.find((t) => t >= since) ?? firstDue);
      const until = observationEnd(firsts, RULE) + 500;
      log(`watching the origin for ${((until - since) / 1000).toFixed(0)} s (${RULE.intervals} periods of ${RULE.periodMs / 1000} s from each feed's first fetch)`);
      await sleep(until - Date.now());

      const seen = farm.requests(SET);
      const verdict = judgeFetches(seen, paths, since, until, RULE);
      const counts = paths.map((p) => (seen.get(p) ?? []).filter((t) => t >= since && t <= until).length);
      log(`fetches per feed while watched: ${Math.min(...counts)} to ${Math.max(...counts)}, ${counts.reduce((a, b) => a + b, 0)} in all`);
      const problems = [
        ...verdict.duplicates.slice(0, 5).map((d) => `${d.path} fetched again after ${d.gapMs} ms`),
        ...verdict.missed.slice(0, 5).map((m) => `${m.path} waited ${m.gapMs} ms for a fetch`),
        ...verdict.wrongCounts.slice(0, 5).map((w) => `${w.path} fetched ${w.count} times in its ${RULE.intervals} periods`),
      ];
      if (problems.length) {
        throw new Error(
          `${verdict.duplicates.length} duplicate fetches, ${verdict.missed.length} missed intervals, ${verdict.wrongCounts.length} feeds with another count than ${RULE.intervals}: ${problems.join("; ")}`,
        );
      }
      // One feed row per address: the three readers' imports shared each feed they had in common.
      const rows = await db.query<{ n: string }>("SELECT count(*) AS n FROM feeds WHERE url = ANY($1)", [urls]);
      if (Number(rows.rows[0].n) !== FEEDS) throw new Error(`${rows.rows[0].n} feed rows for ${FEEDS} addresses`);
    } finally {
      await db.query("DELETE FROM subscriptions WHERE feed_id IN (SELECT id FROM feeds WHERE url = ANY($1))", [urls]).catch(() => undefined);
      await db.end();
    }
  },
};

const sleep = (ms: number) => new Promise((r) => setTimeout(r, Math.max(0, ms)));
