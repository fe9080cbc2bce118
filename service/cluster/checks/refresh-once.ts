import pg from "pg";
import type { Cluster } from "../cluster.js";
import { call, expectStatus, signUpAndSignIn, until } from "../client.js";
import type { FeedFarm } from "../feed-farm.js";
import type { ClusterCheck } from "./check.js";
import { type FetchRule, judgeFetches, observationEnd } from "./fetch-rule.js";

const FEEDS = 1000;
const SET = "refresh";
/**
 * A refresh period of a minute and a half with the schedule run every second. The lag allows the
 * queue to hand a claimed feed to a worker while the feeds that came due together wait for the
 * instances' places. On this 2-core machine, shared with other work (load average near 20), three
 * instances refreshed about 22 unchanged feeds a second: a period of 30 s (33 a second) fell
 * behind, 90 s asks for half of that.
 */
const RULE: FetchRule = { periodMs: 90_000, scheduleMs: 1_000, lagMs: 45_000, intervals: 2 };

/**
 * 1,000 feeds, 100 of them subscribed by three readers and 200 by two: over two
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
    const db = new pg.Client(cluster.databaseUrl);
    await db.connect();
    try {
      const readers = [];
      for (const inst of cluster.instances) {
        const { token } = await signUpAndSignIn(inst.origin, cluster.origin);
        readers.push(expectStatus(await call(inst.origin, "GET", "/api/auth/get-session", { token }), 200, "session").body.user.id as string);
      }
      // Stored directly rather than imported: an import fetches every feed first, which on a
      // shared 2-core machine takes minutes and is another check's subject. Everything for the
      // first reader; 200 feeds for each of the others, 100 of them shared by all three.
      const ids = urls.map(() => crypto.randomUUID());
      await db.query(
        `INSERT INTO feeds (id, url, title, source_type, error_count, history_capped, created_at)
         SELECT id, url, 'Feed ' || ord, 'rss', 0, 0, now()::text FROM unnest($1::text[], $2::text[]) WITH ORDINALITY AS f(id, url, ord)`,
        [ids, urls],
      );
      const libraries = [ids, ids.slice(0, 200), ids.slice(100, 300)];
      for (const [i, feedIds] of libraries.entries()) {
        await db.query(
          `INSERT INTO subscriptions (id, user_id, feed_id, is_pinned, is_active, notify_on_new, created_at)
           SELECT gen_random_uuid()::text, $2, feed_id, 0, 1, 0, now()::text FROM unnest($1::text[]) AS f(feed_id)`,
          [feedIds, readers[i]],
        );
      }
      // The first round brings every feed's items at once; the rule is about the rounds after it.
      await until(async () => {
        const { rows } = await db.query<{ n: string }>("SELECT count(*) AS n FROM feeds WHERE id = ANY($1) AND last_success_at IS NOT NULL", [ids]);
        return Number(rows[0].n) === FEEDS ? true : undefined;
      }, "the first refresh of every feed", 600_000);
      log(`three readers subscribed to ${FEEDS} feeds, each fetched once since`);

      const since = Date.now();
      const firstDue = since + RULE.periodMs + RULE.scheduleMs + RULE.lagMs;
      // Waits for every feed's first fetch (or for the time it was due at the latest), then for
      // the windows of all of them to close.
      while (Date.now() < firstDue && paths.some((p) => !farm.requests(SET).get(p)?.some((t) => t >= since))) await sleep(500);
      const firsts = paths.map((p) => farm.requests(SET).get(p)?.find((t) => t >= since) ?? firstDue);
      const end = observationEnd(firsts, RULE) + 500;
      log(`watching the origin for ${((end - since) / 1000).toFixed(0)} s (${RULE.intervals} periods of ${RULE.periodMs / 1000} s from each feed's first fetch)`);
      await sleep(end - Date.now());

      const seen = farm.requests(SET);
      const verdict = judgeFetches(seen, paths, since, end, RULE);
      const counts = paths.map((p) => (seen.get(p) ?? []).filter((t) => t >= since && t <= end).length);
      const gaps = paths.flatMap((p) => {
        const times = (seen.get(p) ?? []).filter((t) => t >= since && t <= end);
        return times.slice(1).map((t, i) => t - times[i]);
      });
      log(
        `fetches per feed while watched: ${Math.min(...counts)} to ${Math.max(...counts)}, ${counts.reduce((a, b) => a + b, 0)} in all; ` +
          `gaps between fetches of one feed ${Math.min(...gaps)} to ${Math.max(...gaps)} ms`,
      );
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
    } finally {
      await db.query("DELETE FROM subscriptions WHERE feed_id IN (SELECT id FROM feeds WHERE url = ANY($1))", [urls]).catch(() => undefined);
      await db.end();
    }
  },
};

const sleep = (ms: number) => new Promise((r) => setTimeout(r, Math.max(0, ms)));
