// A horizontal swipe on a touch screen moves to the neighbouring article.

export const SWIPE_MIN_PX = 50;
export const SWIPE_SLIDE_MS = 200;

/** Left is next, right is previous; short or mostly vertical movements are scrolling. */
export function swipeDirection(dx: number, dy: number): "next" | "previous" | null {
  if (Math.abs(dx) < SWIPE_MIN_PX || Math.abs(dx) <= Math.abs(dy)) return null;
  return dx < 0 ? "next" : "previous";
}
