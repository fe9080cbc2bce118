import { describe, expect, it } from "vitest";
import { failedForADay, failingTitle, isFailing, nextCheckText } from "./feed-health";

const NOW = Date.parse("2026-03-10T12:00:00Z");
const ago = (ms: number) => new Date(NOW - ms).toISOString();
const HOUR = 60 * 60 * 1000;

describe("feed health", () => {
  it.each([
    ["working", { error_count: 0, last_error: null, failing_since: null }, false, false],
    ["an old record without the fields", {}, false, false],
    [
      "failing for an hour",
      { error_count: 2, last_error: "The site answered 404 Not Found", failing_since: ago(HOUR) },
      true,
      false,
    ],
    [
      "failing for just under a day",
      { error_count: 5, last_error: "Timed out after 15 s", failing_since: ago(24 * HOUR - 1) },
      true,
      false,
    ],
    [
      "failing for a day",
      { error_count: 6, last_error: "Certificate expired", failing_since: ago(24 * HOUR) },
      true,
      true,
    ],
    [
      "failing without a start time",
      { error_count: 6, last_error: "Certificate expired", failing_since: null },
      true,
      false,
    ],
    ["failing since a garbled time", { error_count: 6, last_error: "x", failing_since: "yesterday" }, true, false],
  ])("%s", (_name, sub, failing, marked) => {
    expect(isFailing(sub)).toBe(failing);
    expect(failedForADay(sub, NOW)).toBe(marked);
  });

  it.each([
    [null, "Next check soon"],
    [ago(HOUR), "Next check soon"],
    [ago(-30_000), "Next check soon"],
    [ago(-15 * 60_000), "Next check in 15 min"],
    [ago(-4 * HOUR), "Next check in 4 h"],
    [ago(-72 * HOUR), "Next check in 3 days"],
  ])("words the next check at %s", (at, words) => {
    expect(nextCheckText(at, NOW)).toBe(words);
  });

  it("titles a failing feed with its error and next check", () => {
    expect(failingTitle({ last_error: "The site answered 410 Gone", next_check_at: ago(-2 * HOUR) }, NOW)).toBe(
      "The site answered 410 Gone. Next check in 2 h.",
    );
  });
});
