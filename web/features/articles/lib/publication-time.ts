// The publication time of a list row. The wording is English and the date
// pattern fixed, whatever the user's locale.

import { isSameDay } from "date-fns";
import { clockTime, monthDayYear } from "@/lib/date-text";

export interface TimeOptions {
  dateFormat: "relative" | "absolute";
  timeFormat: "12h" | "24h";
}

/**
 * Minutes since publication, rounded down: under 2 "just now", under 60
 * "<n> minutes ago"; an earlier day "Mar 4, 2025"; today either a relative
 * phrase ("3 hours ago") or the clock time. A time that cannot be read, or
 * one in the future, reads "just now".
 */
export function publicationTime(published: string | null | undefined, now: Date, options: TimeOptions): string {
  const date = published ? new Date(published) : null;
  if (!date || Number.isNaN(date.getTime())) return "just now";
  const minutes = Math.floor((now.getTime() - date.getTime()) / 60_000);
  if (minutes < 2) return "just now";
  if (minutes < 60) return `${minutes} minutes ago`;
  if (!isSameDay(date, now)) return monthDayYear(date);
  if (options.dateFormat === "relative") {
    const hours = Math.floor(minutes / 60);
    return hours === 1 ? "1 hour ago" : `${hours} hours ago`;
  }
  return clockTime(date, options.timeFormat);
}
