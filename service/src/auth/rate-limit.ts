import { sql } from "kysely";
import type { DB } from "../db/database.js";

/** Windows older than this are removed now and then; no rule's window is anywhere near as long. */
const FORGET_AFTER_MS = 24 * 3600_000;
const FORGET_EVERY = 500;

/**
 * The counters of the authentication rate limits, in the database: every instance sharing it
 * counts against one budget, so a client cannot multiply its guesses by spreading them over
 * instances. Each request is counted and checked in one statement (an upsert that starts a new
 * window once the old one has passed), so requests arriving at once cannot all slip past the same
 * count. Two services with databases of their own never share budgets.
 */
export function rateLimitStore(db: DB, now: () => number = Date.now) {
  let calls = 0;
  return {
    async consume(key: string, rule: { window: number; max: number }): Promise<{ allowed: boolean; retryAfter: number | null }> {
      const at = now();
      const ms = rule.window * 1000;
      if (++calls % FORGET_EVERY === 0) await db.deleteFrom("rate_limits").where("window_start", "<", at - FORGET_AFTER_MS).execute();
      const { rows } = await sql<{ window_start: number | string; count: number }>`
        insert into rate_limits (key, window_start, count) values (${key}, ${at}, 1)
        on conflict (key) do update set
          count = case when rate_limits.window_start <= ${at - ms} then 1 else rate_limits.count + 1 end,
          window_start = case when rate_limits.window_start <= ${at - ms} then ${at} else rate_limits.window_start end
        returning window_start, count`.execute(db);
      const { window_start, count } = rows[0];
      if (count <= rule.max) return { allowed: true, retryAfter: null };
      return { allowed: false, retryAfter: Math.max(1, Math.ceil((Number(window_start) + ms - at) / 1000)) };
    },
  };
}
