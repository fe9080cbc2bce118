import { Parser } from "htmlparser2";
import { describe, expect, it } from "vitest";
import { flattenDeepHtml, MAX_HTML_DEPTH } from "./html-depth.js";

/** The deepest nesting the service's HTML parser builds from a document, and the text it reads. */
function parsed(html: string) {
  let depth = 0;
  let deepest = 0;
  let text = "";
  const parser = new Parser({
    onopentag: () => (deepest = Math.max(deepest, ++depth)),
    onclosetag: () => depth--,
    ontext: (t) => (text += t),
  });
  parser.write(html);
  parser.end();
  return { deepest, text };
}

const nested = (open: string, close: string, n: number, inner = "deep text") => `${open.repeat(n)}${inner}${close.repeat(n)}`;

describe("flattening deep HTML", () => {
  it.each([
    ["1,000 nested divs", nested("<div>", "</div>", 1000)],
    ["divs with attributes that hold angle brackets", nested(`<div title="a > b" data-x='<div>'>`, "</div>", 600)],
    ["nesting left unclosed", `<p>start</p>${"<section><span>".repeat(500)}deep text`],
    ["end tags that name no open element", nested("<div><b>", "</i></div>", 400)],
    // An SVG dropped for its depth must not leave later self-closing tags counted as closed.
    ["an SVG below the limit, then self-closing tags", `${"<div>".repeat(MAX_HTML_DEPTH)}<svg></div>${"<x/>".repeat(2000)}deep text`],
  ])("brings %s within the limit and keeps the text", (_, html) => {
    expect(parsed(html).deepest).toBeGreaterThan(MAX_HTML_DEPTH);
    const flat = flattenDeepHtml(html);
    expect(parsed(flat).deepest).toBeLessThanOrEqual(MAX_HTML_DEPTH);
    expect(parsed(flat).text).toBe(parsed(html).text);
  });

  it.each([
    ["an ordinary article", `<article><h1>Tides</h1>${"<p>The tide rose. <a href='/x'>More</a></p>".repeat(400)}</article>`],
    // The parser closes these itself, so they never nest: nothing may be taken out.
    ["list items never closed", `<ul>${"<li>item ".repeat(600)}</ul>`],
    ["paragraphs never closed", `<div>${"<p>para ".repeat(600)}</div>`],
    ["table cells never closed", `<table>${"<tr><td>a<td>b".repeat(400)}</table>`],
    ["many self-closing shapes in an SVG", `<svg>${'<path d="M0 0"/>'.repeat(800)}</svg>`],
  ])("leaves %s as it is", (_, html) => {
    expect(flattenDeepHtml(html)).toBe(html);
  });
});
