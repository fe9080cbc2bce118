/**
 * The words that say what an article is about: lower case, accents dropped, common words and
 * words under three letters left out, a plural's final "s" cut so "storms" and "storm" meet.
 */

const STOP = new Set(
  (
    "the and are was for but not you all any can had her his has him how its may new now our out own she too use who why yes yet " +
    "off per via one two get got let say says said did does done day days week year years time today just like than then them " +
    "about after again against also among been before being between both could doing down during each from further have having here into itself more most once only other over same should some such that their there these they this those through under until very were what when where which while will with would your"
  ).split(" "),
);

/** Each significant word of `text` once per occurrence, in order. */
export function terms(text: string | null): string[] {
  if (!text) return [];
  return (
    text
      .toLowerCase()
      .normalize("NFKD")
      .replace(/\p{M}/gu, "")
      .match(/[\p{L}\p{N}]+/gu) ?? []
  )
    .filter((w) => w.length >= 3 && !STOP.has(w))
    .map((w) => (w.length > 5 && w.endsWith("s") && !w.endsWith("ss") ? w.slice(0, -1) : w));
}

/** The distinct significant words of a title. */
export function titleTokens(title: string): Set<string> {
  return new Set(terms(title));
}
