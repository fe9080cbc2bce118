// Dates and clock times as the lists, the reader, the glance and the account
// show them: English month names and fixed patterns whatever the desktop's
// locale, in local time. Written out here rather than through a general
// formatter, whose pattern engine and locale tables every list and article
// would otherwise load for these four shapes.

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export type ClockFormat = "12h" | "24h";

/** "Mar 4". */
export function monthDay(date: Date): string {
  return `${MONTHS[date.getMonth()]} ${date.getDate()}`;
}

/** "Mar 4, 2025". */
export function monthDayYear(date: Date): string {
  return `${monthDay(date)}, ${date.getFullYear()}`;
}

/** "9:05 AM" and "12:30 PM" on the 12-hour clock; "09:05" and "00:30" on the 24-hour one. */
export function clockTime(date: Date, clock: ClockFormat): string {
  const hours = date.getHours();
  const minutes = String(date.getMinutes()).padStart(2, "0");
  if (clock === "24h") return `${String(hours).padStart(2, "0")}:${minutes}`;
  return `${hours % 12 || 12}:${minutes} ${hours < 12 ? "AM" : "PM"}`;
}
