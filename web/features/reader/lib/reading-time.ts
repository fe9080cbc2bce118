// The reader's estimate of how long an article takes to read, from the words
// of the body it shows. Scripts written without spaces between words count by
// character, at the pace such text is read.

const WORDS_PER_MINUTE = 230;
const CHARACTERS_PER_MINUTE = 500;

// Han, Hiragana, Katakana and Hangul: one character is about one word's worth of reading.
const UNSPACED = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}]/gu;

/** The text of an HTML body: no markup, no scripts or styles, entities as spaces. */
function visibleText(html: string): string {
  return html
    .replace(/<(script|style|noscript|template)\b[\s\S]*?<\/\1\s*>/gi, " ")
    .replace(/<!--[\s\S]*?-->/g, " ")
    .replace(/<[^>]*>/g, " ")
    .replace(/&[#\w]+;/g, " ");
}

/** Whole minutes, at least 1, or null for a body without a word in it. */
export function readingMinutes(html: string | null | undefined): number | null {
  if (!html) return null;
  const text = visibleText(html);
  const unspaced = text.match(UNSPACED)?.length ?? 0;
  const words = text
    .replace(UNSPACED, " ")
    .split(/\s+/)
    .filter((word) => /[\p{L}\p{N}]/u.test(word)).length;
  if (words === 0 && unspaced === 0) return null;
  return Math.max(1, Math.ceil(words / WORDS_PER_MINUTE + unspaced / CHARACTERS_PER_MINUTE));
}

/** "<n> min read", or null when there is nothing to read. */
export function readingTimeText(html: string | null | undefined): string | null {
  const minutes = readingMinutes(html);
  return minutes === null ? null : `${minutes} min read`;
}
