// Unread counts as the sidebar and the lists show them: the number itself
// below 1000, from there thousands with at most one decimal ("1k", "1.5k",
// "12k"). Built by hand rather than with toLocaleString so that a German or
// French desktop still reads "1.5k".

export function formatCount(count: number): string {
  if (!Number.isFinite(count) || count <= 0) return "0";
  const whole = Math.floor(count);
  if (whole < 1000) return String(whole);
  const tenths = Math.round(whole / 100);
  return tenths % 10 === 0 ? `${tenths / 10}k` : `${Math.floor(tenths / 10)}.${tenths % 10}k`;
}
