// The reader's publication time in its compact form.

import { differenceInCalendarDays, differenceInMinutes, isValid } from "date-fns";
import { clockTime, monthDay, monthDayYear, type ClockFormat } from "@/lib/date-text";

export function compactTime(published: string | null | undefined, now: Date, timeFormat: ClockFormat = "12h"): string {
  if (!published) return "";
  const date = new Date(published);
  if (!isValid(date)) return "";
  const minutes = differenceInMinutes(now, date);
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes}m ago`;
  if (minutes < 24 * 60) return `${Math.floor(minutes / 60)}h ago`;
  const days = differenceInCalendarDays(now, date);
  const clock = clockTime(date, timeFormat);
  if (days === 0) return clock;
  if (days === 1) return "yesterday";
  if (days <= 7) return `${days}d ago`;
  if (days > 365) return `${monthDayYear(date)} ${clock}`;
  return `${monthDay(date)} ${clock}`;
}
