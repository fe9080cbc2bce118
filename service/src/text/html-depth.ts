import { Tokenizer } from "htmlparser2";

/**
 * HTML nested absurdly deep, flattened before anything builds a tree of it. The HTML parser under
 * the service's DOM and text extraction keeps its open elements in an array it shifts at the front
 * for every tag, so 200,000 nested `<div>`s cost tens of seconds; Readability's scoring grows
 * faster still with depth (a page 256 deep took it two seconds). Pages people read nest a few dozen
 * deep at most.
 */
export const MAX_HTML_DEPTH = 128;

// The parser's own rules for which open elements a new tag closes, which elements are void, and
// where self-closing tags count (inside SVG and MathML). Following the same rules, the pass below
// knows the depth the parser will see, so what it leaves is at most `maxDepth` deep for that parser.
const P = new Set(["p"]);
const FORM = new Set(["input", "option", "optgroup", "select", "button", "datalist", "textarea"]);
const TABLE_SECTION = new Set(["thead", "tbody"]);
const DD_DT = new Set(["dd", "dt"]);
const RT_RP = new Set(["rt", "rp"]);
const CLOSED_BY = new Map<string, Set<string>>([
  ["tr", new Set(["tr", "th", "td"])],
  ["th", new Set(["th"])],
  ["td", new Set(["thead", "th", "td"])],
  ["body", new Set(["head", "link", "script"])],
  ["li", new Set(["li"])],
  ["option", new Set(["option"])],
  ["optgroup", new Set(["optgroup", "option"])],
  ["dd", DD_DT],
  ["dt", DD_DT],
  ["rt", RT_RP],
  ["rp", RT_RP],
  ["tbody", TABLE_SECTION],
  ["tfoot", TABLE_SECTION],
  ...["select", "input", "output", "button", "datalist", "textarea"].map((t) => [t, FORM] as [string, Set<string>]),
  ...["p", "h1", "h2", "h3", "h4", "h5", "h6", "address", "article", "aside", "blockquote", "details", "div", "dl", "fieldset"]
    .concat(["figcaption", "figure", "footer", "form", "header", "hr", "main", "nav", "ol", "pre", "section", "table", "ul"])
    .map((t) => [t, P] as [string, Set<string>]),
]);
const VOID = new Set(["area", "base", "basefont", "br", "col", "command", "embed", "frame", "hr", "img", "input", "isindex"]
  .concat(["keygen", "link", "meta", "param", "source", "track", "wbr"]));
const FOREIGN = new Set(["math", "svg"]);
const INTEGRATION = new Set(["mi", "mo", "mn", "ms", "mtext", "annotation-xml", "foreignobject", "desc", "title"]);

/** Fewer tags than the limit cannot nest beyond it: most documents are answered without a pass. */
function fewTags(html: string, limit: number): boolean {
  let n = 0;
  for (let i = html.indexOf("<"); i !== -1; i = html.indexOf("<", i + 1)) if (++n > limit) return false;
  return true;
}

/**
 * The document with every tag that opens beyond `maxDepth` (and its end tag) taken out; the text
 * inside stays where it was. Runs in time linear in the document.
 */
export function flattenDeepHtml(html: string, maxDepth = MAX_HTML_DEPTH): string {
  if (fewTags(html, maxDepth)) return html;
  // Open elements, innermost last; those at an index of `maxDepth` or more are taken out.
  const stack: string[] = [];
  const openCount = new Map<string, number>();
  // Whether self-closing tags count here, as the parser sees the elements that stay.
  const foreign: boolean[] = [false];
  const cuts: [number, number][] = [];
  let tagStart = 0;
  let tagName = "";
  let tagKept = true;

  const push = (name: string) => {
    stack.push(name);
    openCount.set(name, (openCount.get(name) ?? 0) + 1);
  };
  const pop = () => {
    const name = stack.pop()!;
    openCount.set(name, openCount.get(name)! - 1);
    return name;
  };
  const opened = (end: number, selfClosing: boolean) => {
    if (!tagKept) cuts.push([tagStart, end + 1]);
    // A self-closing tag in foreign content closes itself at once.
    if (selfClosing && foreign.at(-1) && !VOID.has(tagName) && stack.at(-1) === tagName) pop();
  };

  const tokenizer = new Tokenizer(
    { decodeEntities: false },
    {
      onopentagname(start, end) {
        tagStart = start - 1;
        tagName = html.slice(start, end).toLowerCase();
        const closes = CLOSED_BY.get(tagName);
        if (closes) while (stack.length > 0 && closes.has(stack.at(-1)!)) pop();
        tagKept = VOID.has(tagName) || stack.length < maxDepth;
        if (VOID.has(tagName)) return;
        if (tagKept && FOREIGN.has(tagName)) foreign.push(true);
        else if (tagKept && INTEGRATION.has(tagName)) foreign.push(false);
        push(tagName);
      },
      onopentagend: (end) => opened(end, false),
      onselfclosingtag: (end) => opened(end, true),
      onclosetag(start, end) {
        const name = html.slice(start, end).toLowerCase();
        if (VOID.has(name) || !openCount.get(name)) {
          if (FOREIGN.has(name) || INTEGRATION.has(name)) foreign.pop();
          return;
        }
        let depth = stack.length;
        while (pop() !== name) depth--;
        const kept = depth - 1 < maxDepth;
        if (kept && (FOREIGN.has(name) || INTEGRATION.has(name))) foreign.pop();
        if (!kept) {
          const gt = html.indexOf(">", end);
          cuts.push([start - 2, gt === -1 ? html.length : gt + 1]);
        }
      },
      onattribdata() {},
      onattribentity() {},
      onattribend() {},
      onattribname() {},
      oncdata() {},
      oncomment() {},
      ondeclaration() {},
      onend() {},
      onprocessinginstruction() {},
      ontext() {},
      ontextentity() {},
    },
  );
  tokenizer.write(html);
  tokenizer.end();
  if (cuts.length === 0) return html;
  const parts: string[] = [];
  let at = 0;
  for (const [from, to] of cuts) {
    parts.push(html.slice(at, from));
    at = to;
  }
  parts.push(html.slice(at));
  return parts.join("");
}
