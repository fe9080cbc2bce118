import { format } from "date-fns";

/** A day as "Mar 4, 2026"; an unreadable time as a dash. */
export function formatDate(value: string | Date): string {
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? "-" : format(date, "MMM d, yyyy");
}
