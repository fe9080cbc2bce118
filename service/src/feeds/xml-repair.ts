import { scanMarkup } from "../text/markup-scan.js";

/** The elements that hold one entry of a feed: what is cut off in one is left out whole. */
const ENTRY = new Set(["item", "entry"]);

const localName = (name: string) => name.slice(name.indexOf(":") + 1).toLowerCase();

interface Span {
  start: number;
  end: number;
}

/**
 * A feed document with two slips of hand-made and interrupted feeds mended, so that the feed
 * library reads every entry that is there:
 *
 * - an end tag that closes nothing open (`</itme>` for `</item>`) is dropped, where it would
 *   otherwise end the entry early and lose the ones after it;
 * - a document cut off before its end (a dropped connection, a full disk on the publisher's side)
 *   loses everything after the last element that closed outside any entry, and the elements still
 *   open there are closed: the entries that arrived whole are kept, the one cut short is not.
 *
 * Answers the document itself when it needs neither, or is not markup.
 */
export function mendFeedXml(xml: string): string {
  if (!/^\uFEFF?\s*</.test(xml)) return xml;
  // The open elements' names in lower case (an end tag in another case still closes its
  // element), and as written.
  const stack: string[] = [];
  const stray: Span[] = [];
  let entries = 0;
  let whole: { at: number; open: number } | null = null;
  const names: string[] = [];
  // How many elements of each name are open, so that a stray end tag costs nothing to find.
  const open = new Map<string, number>();
  scanMarkup(
    xml,
    {
      open(name, _attrs, _start, _end, selfClosed) {
        if (selfClosed) return;
        const lower = name.toLowerCase();
        stack.push(lower);
        names.push(name);
        open.set(lower, (open.get(lower) ?? 0) + 1);
        if (ENTRY.has(localName(name))) entries++;
      },
      close(name, start, end) {
        const lower = name.toLowerCase();
        if (!open.get(lower)) return void stray.push({ start, end });
        const at = stack.lastIndexOf(lower);
        for (const gone of stack.splice(at)) {
          open.set(gone, open.get(gone)! - 1);
          if (ENTRY.has(localName(gone))) entries--;
        }
        names.splice(at);
        if (entries === 0) whole = { at: end, open: stack.length };
      },
    },
    true,
  );
  const cut = whole as { at: number; open: number } | null;
  const cutOff = stack.length > 0 && cut !== null;
  if (stray.length === 0 && !cutOff) return xml;
  const end = cutOff ? cut.at : xml.length;
  let out = "";
  let at = 0;
  for (const s of stray) {
    if (s.start >= end) break;
    out += xml.slice(at, s.start);
    at = s.end;
  }
  out += xml.slice(at, end);
  if (!cutOff) return out;
  // Whatever opened after the cut was closed again or is still open above these: they are the
  // same elements that were open at the cut.
  return out + names.slice(0, cut.open).reverse().map((name) => `</${name}>`).join("");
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
