import { decodeHTMLAttribute } from "entities";
import { QuoteType, Tokenizer } from "htmlparser2";

/** An attribute as written: its decoded value and where its raw value lies in the source. */
export interface ScannedAttribute {
  value: string;
  /** The raw value's extent (end exclusive); -1 for an attribute without a value. */
  start: number;
  end: number;
  quoted: boolean;
}

export interface ScanEvents {
  /** A start tag, `start` at its "<", `end` just past its ">". */
  open?(name: string, attrs: Map<string, ScannedAttribute>, start: number, end: number, selfClosed: boolean): void;
  /** An end tag, `start` at its "<", `end` just past its ">". */
  close?(name: string, start: number, end: number): void;
  /** Text between tags as written (entities not resolved), or a CDATA section's text. */
  text?(raw: string, cdata: boolean): void;
  comment?(): void;
}

const ignore = () => {};

/**
 * Reads markup as a stream of tags and text with their positions, without building a tree or
 * keeping a stack of open elements: the library's own parser keeps that stack in a way that
 * takes time growing with the square of the nesting depth, which a hostile feed can make
 * thousands of levels deep. HTML names are lower-cased; XML names keep their case and prefix.
 */
export function scanMarkup(source: string, on: ScanEvents, xmlMode = false): void {
  const name = (start: number, end: number) => (xmlMode ? source.slice(start, end) : source.slice(start, end).toLowerCase());
  let tag = "";
  let tagStart = 0;
  let attrs = new Map<string, ScannedAttribute>();
  let attr = "";
  let valueStart = -1;
  let valueEnd = -1;
  const tokenizer = new Tokenizer(
    { xmlMode, decodeEntities: false },
    {
      onopentagname(start, end) {
        tag = name(start, end);
        tagStart = start - 1;
        attrs = new Map();
      },
      onattribname(start, end) {
        attr = name(start, end);
        valueStart = -1;
      },
      onattribdata(start, end) {
        if (valueStart < 0) valueStart = start;
        valueEnd = end;
      },
      onattribend(quote) {
        if (attrs.has(attr)) return;
        const raw = valueStart < 0 ? "" : source.slice(valueStart, valueEnd);
        const quoted = quote === QuoteType.Single || quote === QuoteType.Double;
        attrs.set(attr, { value: decodeHTMLAttribute(raw), start: valueStart, end: valueStart < 0 ? -1 : valueEnd, quoted });
      },
      onopentagend(end) {
        on.open?.(tag, attrs, tagStart, end + 1, false);
      },
      onselfclosingtag(end) {
        on.open?.(tag, attrs, tagStart, end + 1, true);
      },
      onclosetag(start, end) {
        const close = source.indexOf(">", end);
        on.close?.(name(start, end), start - 2, close < 0 ? source.length : close + 1);
      },
      ontext(start, end) {
        on.text?.(source.slice(start, end), false);
      },
      oncdata(start, end, offset) {
        on.text?.(source.slice(start, end - offset), true);
      },
      oncomment() {
        on.comment?.();
      },
      onattribentity: ignore,
      ondeclaration: ignore,
      onend: ignore,
      onprocessinginstruction: ignore,
      ontextentity: ignore,
    },
  );
  tokenizer.write(source);
  tokenizer.end();
}
