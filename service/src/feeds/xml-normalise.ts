import { decodeHTML, escapeAttribute, escapeText, escapeUTF8 } from "entities";
import { type ScannedAttribute, scanMarkup } from "../text/markup-scan.js";

const XHTML = "http://www.w3.org/1999/xhtml";
const CONTENT = "http://purl.org/rss/1.0/modules/content/";
/** HTML elements that have no end tag; an XHTML `<br/>` becomes `<br>`, a `<p/>` becomes `<p></p>`. */
const VOID = new Set(["area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"]);

interface Edit {
  start: number;
  end: number;
  text: string;
}

interface Frame {
  name: string;
  local: string;
  ns: Map<string, string>;
  /** For an RSS item: whether it already carries `content:encoded`. */
  hasEncoded?: boolean;
}

interface Capture {
  kind: "base64" | "body" | "fullitem";
  depth: number;
  /** Where the element's start tag begins and its content begins. */
  start: number;
  innerStart: number;
  parts: string[];
}

/**
 * Rewrites the few shapes of feed XML that the feed library leaves unread into ones it reads, and
 * leaves every other byte as it was:
 *
 * - Atom 0.3 text in `mode="base64"` is decoded (and escaped back for the XML);
 * - an RSS item's body written as XHTML (`<xhtml:body>`, `<body xmlns="…xhtml">`) or as
 *   `<fullitem>` becomes `content:encoded`, unless the item already has one.
 *
 * Anything it cannot make sense of is left for the feed library to judge.
 */
export function normaliseFeedXml(xml: string): string {
  // JSON Feeds, and documents with none of these shapes, are passed on untouched.
  if (!/^\uFEFF?\s*</.test(xml) || !/mode\s*=\s*["']base64|body|fullitem/i.test(xml)) return xml;
  try {
    return applyEdits(xml, findEdits(xml));
  } catch {
    return xml;
  }
}

function findEdits(xml: string): Edit[] {
  const edits: Edit[] = [];
  const stack: Frame[] = [];
  // How many elements of each name are open, so that a stray end tag costs nothing to refuse.
  const open = new Map<string, number>();
  let capture: Capture | null = null;

  /** Ends the innermost open element; `end` is its end tag's extent, absent when implied. */
  const closeTop = (end?: { start: number; end: number }) => {
    const frame = stack.pop()!;
    open.set(frame.name, (open.get(frame.name) ?? 1) - 1);
    if (!capture) return;
    if (stack.length >= capture.depth) {
      if (capture.kind === "body" && !VOID.has(frame.local)) capture.parts.push(`</${frame.local}>`);
      return;
    }
    const done: Capture = capture;
    capture = null;
    // One closed only by its parent's end tag (or the document's end) is left as it was: its
    // extent is not known for sure.
    if (!end) return;
    if (done.kind === "base64") {
      const decoded = Buffer.from(done.parts.join("").replace(/\s+/g, ""), "base64").toString("utf8");
      edits.push({ start: done.innerStart, end: end.start, text: escapeUTF8(decoded) });
    } else {
      const inner = done.kind === "body" ? escapeUTF8(done.parts.join("")) : xml.slice(done.innerStart, end.start);
      edits.push({ start: done.start, end: end.end, text: `<content:encoded xmlns:content="${CONTENT}">${inner}</content:encoded>` });
    }
  };

  scanMarkup(
    xml,
    {
      open(name, attrs, start, end, selfClosed) {
        const parent = stack[stack.length - 1];
        const ns = scopedNamespaces(parent?.ns, attrs);
        const [prefix, local] = splitName(name);
        if (capture) {
          if (capture.kind === "body") capture.parts.push(startTag(local, attrs));
          if (selfClosed && capture.kind === "body" && !VOID.has(local)) capture.parts.push(`</${local}>`);
        } else {
          const inItem = parent?.local === "item";
          if (inItem && local === "encoded" && ns.get(prefix) === CONTENT) parent.hasEncoded = true;
          const kind =
            attrs.get("mode")?.value.toLowerCase() === "base64" && (parent?.local === "feed" || parent?.local === "entry")
              ? "base64"
              : inItem && !parent.hasEncoded && local === "body" && ns.get(prefix) === XHTML
                ? "body"
                : inItem && !parent.hasEncoded && local === "fullitem" && !prefix
                  ? "fullitem"
                  : null;
          // A self-closed element has no content to rewrite.
          if (kind && !selfClosed) {
            capture = { kind, depth: stack.length + 1, start, innerStart: end, parts: [] };
            if (kind !== "base64") parent.hasEncoded = true;
          }
        }
        if (selfClosed) return;
        stack.push({ name, local, ns });
        open.set(name, (open.get(name) ?? 0) + 1);
      },
      close(name, start, end) {
        if (!open.get(name)) return;
        while (stack[stack.length - 1].name !== name) closeTop();
        closeTop({ start, end });
      },
      text(raw, cdata) {
        if (!capture) return;
        if (capture.kind === "base64") capture.parts.push(raw);
        // XML text is escaped already, but may use HTML's named entities; CDATA text is raw.
        else if (capture.kind === "body") capture.parts.push(escapeText(cdata ? raw : decodeHTML(raw)));
      },
    },
    true,
  );
  while (stack.length > 0) closeTop();
  return edits;
}

function applyEdits(xml: string, edits: Edit[]): string {
  let out = "";
  let at = 0;
  for (const e of [...edits].sort((a, b) => a.start - b.start)) {
    if (e.start < at) continue;
    out += xml.slice(at, e.start) + e.text;
    at = e.end;
  }
  return out + xml.slice(at);
}

function splitName(name: string): [prefix: string, local: string] {
  const i = name.indexOf(":");
  return i < 0 ? ["", name.toLowerCase()] : [name.slice(0, i), name.slice(i + 1).toLowerCase()];
}

/** The namespace prefixes in force inside an element ("" for the default namespace). */
function scopedNamespaces(parent: Map<string, string> | undefined, attrs: Map<string, ScannedAttribute>): Map<string, string> {
  let ns = parent ?? new Map<string, string>();
  for (const [name, { value }] of attrs) {
    if (name !== "xmlns" && !name.startsWith("xmlns:")) continue;
    if (ns === parent) ns = new Map(parent);
    ns.set(name === "xmlns" ? "" : name.slice(6), value.trim());
  }
  return ns;
}

/** An XHTML start tag as HTML: no prefix, no namespace declarations. */
function startTag(local: string, attrs: Map<string, ScannedAttribute>): string {
  let tag = `<${local}`;
  for (const [name, { value }] of attrs) {
    if (name === "xmlns" || name.startsWith("xmlns:")) continue;
    tag += ` ${splitName(name)[1]}="${escapeAttribute(value)}"`;
  }
  return `${tag}>`;
}
