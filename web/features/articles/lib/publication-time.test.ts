import { describe, expect, it } from "vitest";
import { publicationTime, type TimeOptions } from "./publication-time";

// Local times, so the calendar-day rule holds in whatever zone the tests run.
const now = new Date(2025, 2, 4, 15, 30, 0);
const ago = (ms: number) => new Date(now.getTime() - ms).toISOString();
const relative: TimeOptions = { dateFormat: "relative", timeFormat: "12h" };
const absolute12: TimeOptions = { dateFormat: "absolute", timeFormat: "12h" };
const absolute24: TimeOptions = { dateFormat: "absolute", timeFormat: "24h" };

describe("publicationTime", () => {
  it.each<[string, string | null | undefined, TimeOptions, string]>([
    ["90 seconds ago", ago(90_000), relative, "just now"],
    ["exactly two minutes ago", ago(120_000), relative, "2 minutes ago"],
    ["59 minutes 59 seconds ago", ago(3_599_000), relative, "59 minutes ago"],
    ["earlier today, relative", new Date(2025, 2, 4, 9, 10).toISOString(), relative, "6 hours ago"],
    ["earlier today, 12-hour clock", new Date(2025, 2, 4, 9, 5).toISOString(), absolute12, "9:05 AM"],
    ["earlier today, 24-hour clock", new Date(2025, 2, 4, 13, 5).toISOString(), absolute24, "13:05"],
    ["yesterday shows its date with the year", new Date(2025, 2, 3, 23, 0).toISOString(), relative, "Mar 3, 2025"],
    ["last year", new Date(2024, 11, 31, 8, 0).toISOString(), absolute24, "Dec 31, 2024"],
    ["in the future", ago(-3_600_000), relative, "just now"],
    ["unreadable", "not a date", relative, "just now"],
    ["missing", null, relative, "just now"],
  ])("%s", (_case, published, options, text) => {
    expect(publicationTime(published, now, options)).toBe(text);
  });

  it("keeps minutes for a time under an hour even across midnight", () => {
    const justAfterMidnight = new Date(2025, 2, 4, 0, 20);
    expect(publicationTime(new Date(2025, 2, 3, 23, 50).toISOString(), justAfterMidnight, relative)).toBe(
      "30 minutes ago",
    );
  });
});
