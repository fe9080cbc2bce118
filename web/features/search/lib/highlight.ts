// Highlighting the words of a search in a result's text. The text is split
// into plain and marked pieces that the page draws as text, never as markup.

/** `[start, end)` in UTF-16 code units, as the service sends them. */
export type Range = readonly [number, number];

export interface Piece {
  text: string;
  marked: boolean;
}

/** The pieces of `text` with the ranges marked; ranges out of bounds are clipped, overlaps joined. */
export function markRanges(text: string, ranges: readonly Range[]): Piece[] {
  const clipped = ranges
    .map(
      ([start, end]) => [Math.max(0, Math.min(start, text.length)), Math.max(0, Math.min(end, text.length))] as const,
    )
    .filter(([start, end]) => Number.isFinite(start) && Number.isFinite(end) && end > start)
    .sort((a, b) => a[0] - b[0]);
  const pieces: Piece[] = [];
  let at = 0;
  for (const [start, end] of clipped) {
    if (end <= at) continue;
    const from = Math.max(start, at);
    if (from > at) pieces.push({ text: text.slice(at, from), marked: false });
    const last = pieces.at(-1);
    if (last?.marked && from === at) last.text += text.slice(from, end);
    else pieces.push({ text: text.slice(from, end), marked: true });
    at = end;
  }
  if (at < text.length || pieces.length === 0) pieces.push({ text: text.slice(at), marked: false });
  return pieces;
}

/** The words of a search: runs of letters and digits. */
export function searchWords(query: string): string[] {
  return query.normalize("NFC").match(/[\p{L}\p{M}\p{N}]+/gu) ?? [];
}

const escape = (word: string) => word.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** Where the search's words occur in `text`, ignoring case, for records the service marks nothing in. */
export function wordRanges(text: string, query: string): Range[] {
  const words = searchWords(query);
  if (words.length === 0) return [];
  const pattern = new RegExp(words.map(escape).join("|"), "giu");
  const ranges: Range[] = [];
  for (const match of text.matchAll(pattern)) {
    ranges.push([match.index, match.index + match[0].length]);
  }
  return ranges;
}
