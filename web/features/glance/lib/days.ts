// A story's items under day headers, when they span more than one day.

import { differenceInCalendarDays, startOfDay } from "date-fns";
import { monthDay } from "@/lib/date-text";
import type { Item } from "@/lib/api/records";

export interface DayGroup {
  /** "Today", "Yesterday" or "Mar 4"; null when the items all fall on one day. */
  label: string | null;
  items: Item[];
}

function readableDate(value: string | null | undefined): Date | null {
  if (!value) return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** The header of a calendar day, seen from `now` (local time). */
export function dayLabel(day: Date, now: Date): string {
  const days = differenceInCalendarDays(now, day);
  if (days === 0) return "Today";
  if (days === 1) return "Yesterday";
  return monthDay(day);
}

/**
 * Groups the items by calendar day in the order the days first appear,
 * keeping the items' order within each day. An item without a readable time
 * stays with the item before it. Items all from one day make one group
 * without a header.
 */
export function itemsByDay(items: Item[], now: Date): DayGroup[] {
  const groups = new Map<number, Item[]>();
  let current: Item[] | null = null;
  const undated: Item[] = [];
  for (const item of items) {
    const date = readableDate(item.published_at);
    if (!date) {
      (current ?? undated).push(item);
      continue;
    }
    const day = startOfDay(date).getTime();
    current = groups.get(day) ?? [];
    if (!groups.has(day)) groups.set(day, current);
    current.push(item);
  }
  const days = [...groups.entries()];
  if (days.length <= 1) return [{ label: null, items: [...undated, ...(days[0]?.[1] ?? [])] }];
  // Undated items ahead of every dated one join the first day.
  days[0][1].unshift(...undated);
  return days.map(([day, dayItems]) => ({ label: dayLabel(new Date(day), now), items: dayItems }));
}
