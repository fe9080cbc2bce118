import { describe, expect, it } from "vitest";
import { formatDate, timeAgo } from "./dates";

describe("account dates", () => {
  it.each<[string, number, string]>([
    ["59 seconds", 59_000, "just now"],
    ["a time ahead of the clock", -90_000, "just now"],
    ["one minute", 60_000, "1 minute ago"],
    ["59 minutes", 59 * 60_000, "59 minutes ago"],
    ["an hour and a half", 90 * 60_000, "1 hour ago"],
    ["23 hours", 23 * 3_600_000, "23 hours ago"],
    ["two days", 48 * 3_600_000, "2 days ago"],
    ["29 days", 29 * 86_400_000, "29 days ago"],
    ["45 days", 45 * 86_400_000, "1 month ago"],
    ["400 days", 400 * 86_400_000, "1 year ago"],
  ])("%s ago reads %s", (_case, ms, text) => {
    const now = new Date(2026, 2, 20, 15, 30);
    expect(timeAgo(new Date(now.getTime() - ms), now)).toBe(text);
  });

  it("shows a day, or a dash for an unreadable time", () => {
    expect(formatDate(new Date(2026, 2, 4, 23, 59))).toBe("Mar 4, 2026");
    expect(formatDate("not a date")).toBe("-");
  });
});
