import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { feedDate } from "./feed-dates.js";

const NINE = "2026-03-01T09:00:00.000Z";

describe("feed dates", () => {
  // Run far from UTC, so that a date read as the machine's local time shows.
  const tz = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = "America/Los_Angeles";
  });
  afterAll(() => {
    if (tz === undefined) delete process.env.TZ;
    else process.env.TZ = tz;
  });

  it.each([
    ["RFC 822 with GMT", "Sun, 01 Mar 2026 09:00:00 GMT", NINE],
    ["RFC 822 with a numeric offset", "Sun, 01 Mar 2026 10:00:00 +0100", NINE],
    ["RFC 822 with a US zone", "Sun, 01 Mar 2026 01:00:00 PST", NINE],
    ["RFC 822 with a European zone", "Sun, 01 Mar 2026 10:00:00 CET", NINE],
    ["RFC 822 with British summer time", "Sun, 01 Mar 2026 10:00:00 BST", NINE],
    ["RFC 822 with an Asian zone", "Sun, 01 Mar 2026 18:00:00 JST", NINE],
    ["RFC 822 with its zone in brackets", "Sun, 01 Mar 2026 10:00:00 (CET)", NINE],
    ["RFC 822 with no zone, as UTC", "Sun, 01 Mar 2026 09:00:00", NINE],
    ["RFC 822 without seconds", "Sun, 01 Mar 2026 09:00 GMT", NINE],
    ["RFC 822 with full day and month names", "Sunday, 01 March 2026 09:00:00 GMT", NINE],
    ["RFC 822 with a two-digit year", "Sun, 01 Mar 26 09:00:00 GMT", NINE],
    ["RFC 822 with a day and no time, as UTC", "01 Mar 2026", "2026-03-01T00:00:00.000Z"],
    ["RFC 3339 with Z", "2026-03-01T09:00:00Z", NINE],
    ["RFC 3339 with an offset and a fraction", "2026-03-01T11:00:00.000123+02:00", NINE],
    ["ISO 8601 with no zone, as UTC", "2026-03-01T09:00:00", NINE],
    ["ISO 8601 with a space and no zone, as UTC", "2026-03-01 09:00:00", NINE],
    ["ISO 8601 without seconds", "2026-03-01T09:00+00:00", NINE],
    ["an ISO day", "2026-03-01", "2026-03-01T00:00:00.000Z"],
    ["the compact ISO form", "20260301T090000Z", NINE],
    ["surrounding white space", "\n  Sun, 01 Mar 2026 09:00:00 GMT \n", NINE],
    ["words that are no date", "sometime last week", null],
    ["nothing", "   ", null],
  ])("reads %s", (_shape, raw, expected) => {
    expect(feedDate(raw)).toBe(expected);
  });
});
