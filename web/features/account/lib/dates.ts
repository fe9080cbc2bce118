// The account screen's dates: days, and how long ago a session was active
// (in English whole units through the platform's formatter).

import { monthDayYear } from "@/lib/date-text";

/** A day as "Mar 4, 2026"; an unreadable time as a dash. */
export function formatDate(value: string | Date): string {
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? "-" : monthDayYear(date);
}

// Whole units, rounded down, from the largest that fits.
const AGO = new Intl.RelativeTimeFormat("en", { numeric: "always" });
const UNITS: [Intl.RelativeTimeFormatUnit, number][] = [
  ["year", 365 * 24 * 60],
  ["month", 30 * 24 * 60],
  ["day", 24 * 60],
  ["hour", 60],
  ["minute", 1],
];

/** "just now" under a minute, then "5 minutes ago", "1 hour ago", "3 days ago", "2 months ago", "1 year ago". */
export function timeAgo(date: Date, now: Date): string {
  const minutes = Math.floor((now.getTime() - date.getTime()) / 60_000);
  if (minutes < 1) return "just now";
  const [unit, size] = UNITS.find(([, size]) => minutes >= size) ?? UNITS[UNITS.length - 1];
  return AGO.format(-Math.floor(minutes / size), unit);
}
