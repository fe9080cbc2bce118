import { decodeBuffer } from "encoding-sniffer";
import { decodeHTML } from "entities";
import { Parser } from "htmlparser2";

/**
 * Text of a fetched document in the right encoding: the charset of the Content-Type header wins,
 * then a byte-order mark, the XML declaration or a `<meta>` charset; UTF-8 when nothing says.
 */
export function decodeDocument(bytes: Buffer, contentType: string): string {
  const label = /;\s*charset\s*=\s*"?([^";\s]+)/i.exec(contentType)?.[1];
  return decodeBuffer(bytes, { transportLayerEncodingLabel: label, defaultEncoding: "utf-8" });
}

/** Feed titles are text, but publishers often escape them twice: every HTML entity is resolved. */
export function decodeTitle(s: string): string {
  return decodeHTML(s).replace(/\s+/g, " ").trim();
}

const SKIPPED = new Set(["script", "style", "template", "noscript", "head", "title"]);
const BLOCKS = new Set(["p", "div", "br", "li", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "pre", "tr", "td", "th", "section", "article", "figcaption"]);

/** The readable text of an HTML fragment: no markup, no script or style text, entities resolved. */
export function htmlToText(html: string): string {
  const parts: string[] = [];
  let skipping = 0;
  const parser = new Parser(
    {
      onopentag(name) {
        if (SKIPPED.has(name)) skipping++;
        else if (BLOCKS.has(name)) parts.push("\n");
      },
      onclosetag(name) {
        if (SKIPPED.has(name)) skipping = Math.max(0, skipping - 1);
        else if (BLOCKS.has(name)) parts.push("\n");
      },
      ontext(text) {
        if (skipping === 0) parts.push(text);
      },
    },
    { decodeEntities: true },
  );
  parser.write(html);
  parser.end();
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
  const parser = new Parser(
    {
      onopentag(name, attrs) {
        if (found || name !== "img" || !attrs.src?.trim()) return;
        if (attrs.width === "1" || attrs.height === "1") return;
        found = attrs.src.trim();
      },
    },
    { decodeEntities: true },
  );
  parser.write(html);
  parser.end();
  return found;
}
