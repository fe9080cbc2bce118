/**
 * When a feed may be fetched, as the origin sees it. A feed is due `period` after its last fetch
 * ended; every instance runs the schedule that claims due feeds every `schedule`, and the queue
 * may take up to `lag` more to hand a claimed feed to a worker and have it ask (jobs waiting for a
 * free place, the fetch's own start). So, between two fetches of one feed:
 *
 * - a gap shorter than `period` is a duplicate: the feed was fetched again before it was due,
 *   which only a second claim of one due feed (two instances, or one twice) can do;
 * - a gap longer than `period + schedule + lag` is a missed interval: no instance fetched it
 *   when it came due.
 *
 * From its first fetch `t1` after the observation starts, a feed is therefore fetched exactly
 * `intervals` times in [t1, t1 + intervals × period), provided the jitter of those fetches,
 * (intervals − 1) × (schedule + lag), stays under one period. The first fetch itself comes at most
 * `period + schedule + lag` after the observation starts.
 */
export interface FetchRule {
  periodMs: number;
  scheduleMs: number;
  lagMs: number;
  intervals: number;
}

export interface FetchVerdict {
  /** Gaps shorter than the period. */
  duplicates: { path: string; gapMs: number }[];
  /** Gaps longer than period + schedule + lag (or no first fetch in time). */
  missed: { path: string; gapMs: number }[];
  /** Feeds not fetched exactly `intervals` times in their window. */
  wrongCounts: { path: string; count: number }[];
}

export function ruleHolds(rule: FetchRule): boolean {
  return (rule.intervals - 1) * (rule.scheduleMs + rule.lagMs) < rule.periodMs;
}

/** When the observation may end: every feed's window has closed. */
export function observationEnd(firstFetches: number[], rule: FetchRule): number {
  return Math.max(...firstFetches) + rule.intervals * rule.periodMs;
}

/**
 * Judges the fetches of `paths` seen between `since` and `until` (ms since the epoch, as the origin
 * noted them). `until` must be at or past `observationEnd` of the first fetches.
 */
export function judgeFetches(seen: Map<string, number[]>, paths: string[], since: number, until: number, rule: FetchRule): FetchVerdict {
  if (!ruleHolds(rule)) throw new Error(`the schedule's jitter over ${rule.intervals} intervals is not under one period: no exact count can be asked for`);
  const latest = rule.periodMs + rule.scheduleMs + rule.lagMs;
  const verdict: FetchVerdict = { duplicates: [], missed: [], wrongCounts: [] };
  for (const path of paths) {
    const times = (seen.get(path) ?? []).filter((t) => t >= since && t <= until);
    const first = times[0] ?? until;
    if (first - since > latest) verdict.missed.push({ path, gapMs: first - since });
    for (let i = 1; i < times.length; i++) {
      const gap = times[i] - times[i - 1];
      if (gap < rule.periodMs) verdict.duplicates.push({ path, gapMs: gap });
      else if (gap > latest) verdict.missed.push({ path, gapMs: gap });
    }
    // A fetch due after `until` is not yet missed.
    const last = times[times.length - 1];
    if (last !== undefined && until - last > latest) verdict.missed.push({ path, gapMs: until - last });
    const count = times.filter((t) => t < first + rule.intervals * rule.periodMs).length;
    if (count !== rule.intervals) verdict.wrongCounts.push({ path, count });
  }
  return verdict;
}
