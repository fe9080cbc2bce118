// What a subscription's refresh state means to the reader: whether the feed
// is failing, whether it has failed long enough to be marked in the sidebar,
// and when the service looks at it again, in short words.

import type { Subscription } from "@/lib/api/records";

type Health = Pick<Subscription, "error_count" | "last_error" | "failing_since" | "next_check_at">;

/** A day of failures before the sidebar marks a feed: one bad night is not news. */
export const FAILED_LONG_MS = 24 * 60 * 60 * 1000;

/** Whether the feed's last refresh failed. */
export function isFailing(sub: Health): boolean {
  return (sub.error_count ?? 0) > 0 || !!sub.last_error;
}

/** Whether every refresh has failed for at least a day (at `now`, in ms). */
export function failedForADay(sub: Health, now: number): boolean {
  if (!isFailing(sub) || !sub.failing_since) return false;
  const since = Date.parse(sub.failing_since);
  return Number.isFinite(since) && now - since >= FAILED_LONG_MS;
}

/** "Next check in 5 min", "… in 3 h", "… in 2 days", or "Next check soon" when due. */
export function nextCheckText(nextCheckAt: string | null | undefined, now: number): string {
  const at = nextCheckAt ? Date.parse(nextCheckAt) : NaN;
  const ms = at - now;
  if (!Number.isFinite(ms) || ms < 60_000) return "Next check soon";
  const minutes = Math.round(ms / 60_000);
  if (minutes < 60) return `Next check in ${minutes} min`;
  const hours = Math.round(minutes / 60);
  if (hours < 48) return `Next check in ${hours} h`;
  return `Next check in ${Math.round(hours / 24)} days`;
}

/** The tooltip of a failing feed: the error in words and when it is tried again. */
export function failingTitle(sub: Health, now: number): string {
  return `${sub.last_error ?? "The last refresh failed"}. ${nextCheckText(sub.next_check_at, now)}.`;
}
