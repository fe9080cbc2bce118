import { monthDayYear } from "@/lib/date-text";

/** A day as "Mar 4, 2026"; an unreadable time as a dash. */
export function formatDate(value: string | Date): string {
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? "-" : monthDayYear(date);
}
