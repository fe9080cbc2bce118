import { describe, expect, it } from "vitest";
import { clockTime, monthDay, monthDayYear } from "./date-text";

describe("date text", () => {
  it.each<[Date, string, string]>([
    [new Date(2025, 0, 1, 0, 0), "12:00 AM", "00:00"],
    [new Date(2025, 0, 1, 0, 30), "12:30 AM", "00:30"],
    [new Date(2025, 5, 9, 9, 5), "9:05 AM", "09:05"],
    [new Date(2025, 5, 9, 11, 59), "11:59 AM", "11:59"],
    [new Date(2025, 5, 9, 12, 0), "12:00 PM", "12:00"],
    [new Date(2025, 5, 9, 13, 7), "1:07 PM", "13:07"],
    [new Date(2025, 11, 31, 23, 59), "11:59 PM", "23:59"],
  ])("%s on both clocks", (date, twelve, twentyFour) => {
    expect(clockTime(date, "12h")).toBe(twelve);
    expect(clockTime(date, "24h")).toBe(twentyFour);
  });

  it("names the month in English and leaves the day unpadded", () => {
    expect(monthDay(new Date(2025, 0, 4))).toBe("Jan 4");
    expect(monthDayYear(new Date(2024, 11, 31))).toBe("Dec 31, 2024");
    expect(monthDayYear(new Date(2026, 8, 10))).toBe("Sep 10, 2026");
  });
});
