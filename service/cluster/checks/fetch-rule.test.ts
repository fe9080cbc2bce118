import { describe, expect, it } from "vitest";
import { type FetchRule, judgeFetches, observationEnd } from "./fetch-rule.js";

const rule: FetchRule = { periodMs: 30_000, scheduleMs: 1_000, lagMs: 12_000, intervals: 3 };
const since = 1_000_000;
const at = (...offsets: number[]) => offsets.map((o) => since + o);

describe("the rule a feed's fetches are judged by", () => {
  // Each case: the fetch times of one feed (ms after the observation starts) and what is wrong.
  it.each([
    ["one fetch per period", at(500, 31_000, 61_500), { duplicates: 0, missed: 0, counts: [] }],
    ["the schedule's and queue's jitter at its most", at(43_000, 86_000, 129_000), { duplicates: 0, missed: 0, counts: [] }],
    ["a second instance fetching the same interval", at(500, 700, 31_000, 61_500), { duplicates: 1, missed: 0, counts: [4] }],
    ["a fetch before the feed was due", at(500, 20_000, 51_000, 82_000), { duplicates: 1, missed: 0, counts: [4] }],
    ["an interval nobody fetched", at(500, 61_000, 91_500), { duplicates: 0, missed: 1, counts: [2] }],
    ["a first fetch long after the feed was due", at(50_000, 80_500, 111_000), { duplicates: 0, missed: 1, counts: [] }],
    ["a feed nobody fetched", at(), { duplicates: 0, missed: 1, counts: [0] }],
    ["a feed that stopped being fetched", at(500, 31_000), { duplicates: 0, missed: 1, counts: [2] }],
  ])("%s", (_what, times, expected) => {
    const seen = new Map([["/refresh/1.xml", times]]);
    const until = Math.max(since + rule.periodMs + rule.scheduleMs + rule.lagMs, observationEnd(times.length ? [times[0]] : [since], rule));
    const verdict = judgeFetches(seen, ["/refresh/1.xml"], since, until, rule);
    expect(verdict.duplicates).toHaveLength(expected.duplicates);
    expect(verdict.missed).toHaveLength(expected.missed);
    expect(verdict.wrongCounts.map((w) => w.count)).toEqual(expected.counts);
  });

  it("judges only what the origin saw inside the observation", () => {
    // Fetches by the imports before it started, and the next interval's after it ended, do not count.
    const times = at(-5_000, -4_000, 500, 31_000, 61_500, 92_000);
    const verdict = judgeFetches(new Map([["/refresh/1.xml", times]]), ["/refresh/1.xml"], since, since + 90_600, rule);
    expect(verdict).toEqual({ duplicates: [], missed: [], wrongCounts: [] });
  });

  it("refuses to ask for an exact count when the jitter could reach a period", () => {
    expect(() => judgeFetches(new Map(), [], since, since, { ...rule, lagMs: 15_000 })).toThrow(/not under one period/);
  });
});
