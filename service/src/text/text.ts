import { decodeBuffer } from "encoding-sniffer";
import { decodeHTML, escapeAttribute, escapeText } from "entities";
import iconv from "iconv-lite";
import { scanMarkup } from "./markup-scan.js";

/**
 * Text of a fetched document in the right encoding: the charset of the Content-Type header wins,
 * then a byte-order mark, the XML declaration or a `<meta>` charset; UTF-8 when nothing says.
 */
export function decodeDocument(bytes: Buffer, contentType: string): string {
  const utf32 = utf32Encoding(bytes);
  if (utf32) return iconv.decode(bytes, utf32);
  const label = /;\s*charset\s*=\s*["']?([^"';\s]+)/i.exec(contentType)?.[1];
  return decodeBuffer(bytes, { transportLayerEncodingLabel: label, defaultEncoding: "utf-8" });
}

/**
 * UTF-32, which browsers' encoding tables leave out, recognised the way an XML processor does: by
 * its byte-order mark or by the first "<" spread over four bytes. Whatever the header says, the
 * bytes cannot be read any other way.
 */
function utf32Encoding(b: Buffer): "utf-32be" | "utf-32le" | null {
  if (b.length < 4) return null;
  const [b0, b1, b2, b3] = b;
  if ((b0 === 0 && b1 === 0 && b2 === 0xfe && b3 === 0xff) || (b0 === 0 && b1 === 0 && b2 === 0 && b3 === 0x3c)) return "utf-32be";
  if ((b0 === 0xff && b1 === 0xfe && b2 === 0 && b3 === 0) || (b0 === 0x3c && b1 === 0 && b2 === 0 && b3 === 0)) return "utf-32le";
  return null;
}

/** Feed titles are text, but publishers often escape them twice: every HTML entity is resolved. */
export function decodeTitle(s: string): string {
  return decodeHTML(s).replace(/\s+/g, " ").trim();
}

/**
 * How a piece of feed text is written: Atom says so in `type` ("text", "html", "xhtml", or in Atom
 * 0.3 a media type); RSS and RDF text is HTML in practice, whatever the format claims.
 */
export type TextKind = "text" | "html" | "xhtml";

export function textKind(type: string | null | undefined): TextKind {
  const t = type?.trim().toLowerCase();
  if (!t || t === "text" || t === "text/plain") return "text";
  if (t === "xhtml" || t === "application/xhtml+xml") return "xhtml";
  if (t === "html" || t === "text/html") return "html";
  return t.startsWith("text/") ? "text" : "html";
}

/** Names of HTML elements, old and new: markup in a title is markup only when made of these. */
const HTML_ELEMENTS = new Set(
  (
    "a abbr acronym address applet area article aside audio b base basefont bdi bdo big blink blockquote body br button canvas " +
    "caption center cite code col colgroup data dd del details dfn dialog dir div dl dt em embed fieldset figcaption figure font " +
    "footer form frame frameset h1 h2 h3 h4 h5 h6 head header hr html i iframe img input ins kbd label legend li link main map mark " +
    "marquee menu meta meter nav nobr noframes noscript object ol optgroup option output p param picture pre progress q rp rt ruby " +
    "s samp script section select small source span strike strong style sub summary sup svg table tbody td template textarea tfoot " +
    "th thead time title tr track tt u ul var video wbr"
  ).split(" "),
);

/**
 * Whether text whose format does not say (an RSS title) is HTML: it is when every tag in it is
 * an HTML element. "x<y and y>z" stays text instead of losing a word to a tag that is not one.
 */
export function looksLikeHtml(s: string): boolean {
  let tags = 0;
  let foreign = false;
  scanMarkup(s, {
    open(name) {
      tags++;
      if (!HTML_ELEMENTS.has(name)) foreign = true;
    },
    comment() {
      tags++;
    },
  });
  return tags > 0 && !foreign;
}

/** A title as one line of plain text: the text of its markup, entities resolved once. */
export function plainTitle(value: string, kind: TextKind): string {
  return (kind === "text" ? value : htmlToText(value)).replace(/\s+/g, " ").trim();
}

/** Feed text as HTML for the reader: plain text is escaped, never read as markup. */
export function asHtml(value: string, kind: TextKind): string {
  return kind === "text" ? escapeText(value) : value;
}

/** Attributes whose value is one address. */
const URL_ATTRIBUTES = new Set(["href", "src", "poster", "cite", "background", "longdesc", "action", "data"]);
const ABSOLUTE = /^[a-z][a-z0-9+.-]*:/i;

/**
 * An address made absolute against `base`, or null when it already is one (or is an in-page
 * anchor). Tabs and line breaks are dropped and the ends trimmed first, as browsers do, so that
 * "java&#9;script:" is seen as the scheme it is.
 */
function resolveAgainst(u: string, base: string): string | null {
  const t = u.replace(/[\t\n\r]/g, "").trim();
  if (!t || t.startsWith("#") || ABSOLUTE.test(t)) return null;
  try {
    return new URL(t, base).toString();
  } catch {
    return null;
  }
}

function resolveSrcset(srcset: string, base: string): string | null {
  let changed = false;
  const candidates = srcset.split(",").map((c) => {
    const [u = "", ...descriptor] = c.trim().split(/\s+/);
    const abs = resolveAgainst(u, base);
    if (abs) changed = true;
    return [abs ?? u, ...descriptor].join(" ");
  });
  return changed ? candidates.join(", ") : null;
}

/**
 * The fragment with every relative address (links, images, `srcset` candidates) made absolute
 * against `base`; in-page anchors are left alone. Only those attribute values are rewritten:
 * every other character stays as the publisher wrote it, so the reader's sanitiser judges the
 * very markup that was sent, not one parser's rewriting of it.
 */
export function resolveHtmlUrls(html: string, base: string): string {
  const edits: { start: number; end: number; text: string }[] = [];
  scanMarkup(html, {
    open(_name, attrs) {
      for (const [name, a] of attrs) {
        if (a.start < 0) continue;
        const abs = URL_ATTRIBUTES.has(name) ? resolveAgainst(a.value, base) : name === "srcset" ? resolveSrcset(a.value, base) : null;
        if (!abs) continue;
        const escaped = escapeAttribute(abs).replace(/'/g, "&#39;");
        edits.push({ start: a.start, end: a.end, text: a.quoted ? escaped : `"${escaped}"` });
      }
    },
  });
  if (edits.length === 0) return html;
  let out = "";
  let at = 0;
  for (const e of edits.sort((a, b) => a.start - b.start)) {
    out += html.slice(at, e.start) + e.text;
    at = e.end;
  }
  return out + html.slice(at);
}

const SKIPPED = new Set(["script", "style", "template", "noscript", "head", "title"]);
const BLOCKS = new Set(["p", "div", "br", "li", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "pre", "tr", "td", "th", "section", "article", "figcaption"]);

/** The readable text of an HTML fragment: no markup, no script or style text, entities resolved. */
export function htmlToText(html: string): string {
  const parts: string[] = [];
  let skipping = 0;
  scanMarkup(html, {
    open(name, _attrs, _start, _end, selfClosed) {
      if (SKIPPED.has(name)) skipping += selfClosed ? 0 : 1;
      else if (BLOCKS.has(name)) parts.push("\n");
    },
    close(name) {
      if (SKIPPED.has(name)) skipping = Math.max(0, skipping - 1);
      else if (BLOCKS.has(name)) parts.push("\n");
    },
    text(raw, cdata) {
      if (skipping === 0 && !cdata) parts.push(decodeHTML(raw));
    },
  });
  return parts
    .join("")
    .split(/\n+/)
    .map((line) => line.replace(/\s+/g, " ").trim())
    .filter(Boolean)
    .join("\n");
}

/** Plain text of an HTML fragment on one line, shortened, for list summaries. */
export function plainSummary(html: string | null, max = 280): string | null {
  if (!html) return null;
  const t = htmlToText(html).replace(/\s+/g, " ").trim();
  if (!t) return null;
  return t.length > max ? `${t.slice(0, max - 1).trimEnd()}…` : t;
}

/**
 * A language tag in its canonical form ("fr-FR", "es"), or null for anything that is not one.
 * Feeds write "en-us", "EN" or "en_GB"; the pages compare primary subtags.
 */
export function languageTag(raw: string | null | undefined): string | null {
  const s = raw?.trim().replace(/_/g, "-");
  if (!s) return null;
  try {
    return Intl.getCanonicalLocales(s)[0] ?? null;
  } catch {
    return null;
  }
}

/**
 * The address of the first real image of an HTML fragment; 1×1 images are tracking pixels, not
 * pictures, and are passed over.
 */
export function firstImageSrc(html: string | null): string | null {
  if (!html) return null;
  let found: string | null = null;
  scanMarkup(html, {
    open(name, attrs) {
      const src = attrs.get("src")?.value.trim();
      if (found || name !== "img" || !src) return;
      if (attrs.get("width")?.value === "1" || attrs.get("height")?.value === "1") return;
      found = src;
    },
  });
  return found;
}
