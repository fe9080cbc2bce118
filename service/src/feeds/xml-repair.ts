import { scanMarkup } from "./markup-scan.js";

/** The elements that hold one entry of a feed: what is cut off in one is left out whole. */
const ENTRY = new Set(["item", "entry"]);

const localName = (name: string) => name.slice(name.indexOf(":") + 1).toLowerCase();

/** A document that ends with its root's end tag is whole, as far as a quick look can tell. */
const ENDS_WHOLE = /<\/(?:[\w.-]+:)?(?:rss|feed|rdf|channel)\s*>\s*$/i;

/**
 * A feed document cut off before its end (a dropped connection, a full disk on the publisher's
 * side) made readable again: everything after the last element that closed outside any entry is
 * dropped, and the elements still open there are closed. The entries that arrived whole are kept;
 * the one cut in the middle is not. Answers null when the document looks whole, is not markup, or
 * has nothing whole to keep.
 */
export function closeCutOffFeed(xml: string): string | null {
  if (!/^\uFEFF?\s*</.test(xml) || ENDS_WHOLE.test(xml.slice(-64))) return null;
  const stack: string[] = [];
  let entries = 0;
  let whole: { at: number; open: string[] } | null = null;
  scanMarkup(
    xml,
    {
      open(name, _attrs, _start, _end, selfClosed) {
        if (selfClosed) return;
        stack.push(name);
        if (ENTRY.has(localName(name))) entries++;
      },
      close(name, _start, end) {
        // An end tag that closes nothing open is a slip of the publisher's, not an end.
        const at = stack.lastIndexOf(name);
        if (at < 0) return;
        for (const gone of stack.splice(at)) if (ENTRY.has(localName(gone))) entries--;
        if (entries === 0) whole = { at: end, open: [...stack] };
      },
    },
    true,
  );
  const cut = whole as { at: number; open: string[] } | null;
  if (stack.length === 0 || !cut) return null;
  return xml.slice(0, cut.at) + cut.open.reverse().map((name) => `</${name}>`).join("");
}

/** A "<" that cannot begin a tag, a comment, a declaration or a processing instruction. */
const STRAY_LT = /<(?![A-Za-z_:/!?])/g;

/**
 * A document whose text holds a bare "<" ("a < b"), as hand-made feeds do, with each such "<"
 * escaped; CDATA sections are left as written. Answers null when there is none.
 */
export function escapeStrayLessThan(xml: string): string | null {
  if (!/^\uFEFF?\s*</.test(xml)) return null;
  let changed = false;
  const out = xml
    .split(/(<!\[CDATA\[[\s\S]*?\]\]>)/)
    .map((part, i) => {
      if (i % 2 === 1) return part;
      return part.replace(STRAY_LT, () => {
        changed = true;
        return "&lt;";
      });
    })
    .join("");
  return changed ? out : null;
}
