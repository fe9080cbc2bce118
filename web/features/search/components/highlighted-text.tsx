// A result's text with the search's words marked. Every piece is rendered as
// text: whatever the text holds, it never becomes markup.

import { markRanges, wordRanges, type Range } from "../lib/highlight";

export function HighlightedText({
  text,
  ranges,
  query,
}: {
  text: string;
  /** The service's ranges; without them the query's words are looked for in the text. */
  ranges?: readonly Range[] | null;
  query: string;
}) {
  const pieces = markRanges(text, ranges && ranges.length > 0 ? ranges : wordRanges(text, query));
  return (
    <>
      {pieces.map((piece, index) =>
        piece.marked ? (
          <mark key={index} className="rounded-sm bg-accent/20 px-px text-ink">
            {piece.text}
          </mark>
        ) : (
          piece.text
        ),
      )}
    </>
  );
}
