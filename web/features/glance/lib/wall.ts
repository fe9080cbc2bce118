// The card wall: how many columns the window holds, and which column each
// story goes to so the columns stay about the same height while reading
// order still runs roughly left to right.

import type { Item } from "@/lib/api/records";

/** Window widths (CSS px) from which the wall gains a column, widest first. */
const COLUMN_STEPS: readonly [minWidth: number, columns: number][] = [
  [1600, 4],
  [1024, 3],
  [640, 2],
];

export function columnCount(windowWidth: number): number {
  for (const [minWidth, columns] of COLUMN_STEPS) if (windowWidth >= minWidth) return columns;
  return 1;
}

const CARD_BASE = 168;
const IMAGE_BAND = 192;
const SUMMARY_LINES = 40;

/** A card's height before it is drawn: text block, plus the picture band and the summary when present. */
export function estimatedCardHeight(lead: Pick<Item, "media_url" | "ai_summary"> | undefined): number {
  let height = CARD_BASE;
  if (lead?.media_url) height += IMAGE_BAND;
  if (lead?.ai_summary) height += SUMMARY_LINES;
  return height;
}

/**
 * Places entries in order, each into the column with the smallest height so
 * far (the leftmost on ties). Returns the columns, each in reading order.
 */
export function placeInColumns<T>(entries: readonly T[], columns: number, height: (entry: T) => number): T[][] {
  const count = Math.max(1, Math.floor(columns));
  const placed: T[][] = Array.from({ length: count }, () => []);
  const heights = new Array<number>(count).fill(0);
  for (const entry of entries) {
    let shortest = 0;
    for (let column = 1; column < count; column += 1) if (heights[column] < heights[shortest]) shortest = column;
    placed[shortest].push(entry);
    heights[shortest] += height(entry);
  }
  return placed;
}
