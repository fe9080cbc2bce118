// The reader's publication time in its compact form.

import { differenceInCalendarDays, differenceInMinutes, format, isValid } from "date-fns";

export function compactTime(
  published: string | null | undefined,
  now: Date,
  timeFormat: "12h" | "24h" = "12h",
): string {
  if (!published) return "";
  const date = new Date(published);
  if (!isValid(date)) return "";
  const minutes = differenceInMinutes(now, date);
  const clock = timeFormat === "24h" ? "HH:mm" : "h:mm a";
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes}m ago`;
  if (minutes < 24 * 60) return `${Math.floor(minutes / 60)}h ago`;
  const days = differenceInCalendarDays(now, date);
  if (days === 0) return format(date, clock);
  if (days === 1) return "yesterday";
  if (days <= 7) return `${days}d ago`;
  if (days > 365) return format(date, `MMM d, yyyy ${clock}`);
  return format(date, `MMM d ${clock}`);
}
