/**
 * An unread count as the navigation shows it: the number itself below 1000,
 * from 1000 on thousands rounded to at most one decimal with "k" ("1k",
 * "1.1k" for 1050, "12k"). Written with a "." whatever the user's locale.
 */
export function formatUnreadCount(count: number): string {
  if (!Number.isFinite(count) || count <= 0) return "0";
  const whole = Math.floor(count);
  if (whole < 1000) return String(whole);
  const tenths = Math.round(whole / 100);
  const text = tenths % 10 === 0 ? String(tenths / 10) : (tenths / 10).toFixed(1);
  return `${text}k`;
}
