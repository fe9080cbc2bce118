// @vitest-environment jsdom
import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { relayKey } from "./image-relay";
import { cleanNewsletterCss, newsletterDocument, safeLinkAddress, sanitizeHtml } from "./sanitize";

// The shared hostile-HTML fixture, as the service's demo library carries it too.
const HOSTILE = readFileSync(path.join(__dirname, "..", "..", "service", "src", "demo", "hostile-html.txt"), "utf8")
  .split("\n")
  .filter((line) => line.trim() !== "");

const RELAYED = /^\/(?:_image|images)\/[A-Za-z0-9_-]+$/;
const ORIGIN = "http://localhost:39871";

/**
 * Every way the fixture's lines try to act, checked on the parsed result:
 * no element that runs, embeds, submits or redirects; no handler; links only
 * to http(s) or mailto; images only through the relay; no style that loads.
 */
function inertProblems(html: string): string[] {
  const doc = new DOMParser().parseFromString(html, "text/html");
  const problems: string[] = [];
  for (const element of doc.querySelectorAll(
    "script, iframe, frame, object, embed, form, input, button, textarea, meta[http-equiv='refresh'], base, link, template, video, audio, source",
  )) {
    if (element.tagName === "META" && element.getAttribute("http-equiv")?.toLowerCase() !== "refresh") continue;
    problems.push(`<${element.tagName.toLowerCase()}>`);
  }
  for (const element of doc.querySelectorAll("*")) {
    for (const attribute of Array.from(element.attributes)) {
      const name = attribute.name.toLowerCase();
      if (name.startsWith("on")) problems.push(`${name} on <${element.tagName.toLowerCase()}>`);
      if (
        ["srcset", "background", "poster", "action", "formaction", "ping", "xlink:href", "srcdoc", "data"].includes(
          name,
        )
      )
        problems.push(`${name} attribute`);
      if (name === "href" && !/^(https?:|mailto:)/.test(attribute.value)) problems.push(`href ${attribute.value}`);
      if (name === "src" && !RELAYED.test(attribute.value)) problems.push(`src ${attribute.value}`);
      if (
        name === "style" &&
        /url\(|@import|\\/i.test(attribute.value.replace(/url\("\/(?:_image|images)\/[A-Za-z0-9_-]+"\)/g, ""))
      )
        problems.push(`style ${attribute.value}`);
      if (name === "target" && attribute.value !== "_blank") problems.push(`target ${attribute.value}`);
    }
  }
  for (const style of doc.querySelectorAll("style")) {
    const text = (style.textContent ?? "").replace(/url\("\/(?:_image|images)\/[A-Za-z0-9_-]+"\)/g, "");
    if (/url\(|@import|\\/i.test(text)) problems.push(`<style> ${text}`);
  }
  if (/utm_/i.test(html)) problems.push("utm parameter");
  if (/tracker\.example/.test(html)) problems.push("tracking pixel");
  return problems;
}

/** The body of a newsletter document without the frame's own head. */
function newsletterBody(html: string): string {
  const doc = newsletterDocument(html, { origin: ORIGIN, inShell: true });
  return doc.slice(doc.indexOf("</head>"));
}

describe("hostile content is inert", () => {
  it.each(HOSTILE.map((line) => [line]))("article: %s", (line) => {
    expect(inertProblems(sanitizeHtml(line, { baseUrl: "https://publisher.example/posts/1", inShell: true }))).toEqual(
      [],
    );
  });

  it.each(HOSTILE.map((line) => [line]))("newsletter: %s", (line) => {
    expect(inertProblems(newsletterBody(line))).toEqual([]);
  });

  it("holds for the whole file as one article and as one newsletter", () => {
    const all = HOSTILE.join("\n");
    expect(inertProblems(sanitizeHtml(all, { baseUrl: "https://publisher.example/posts/1" }))).toEqual([]);
    expect(inertProblems(newsletterBody(all))).toEqual([]);
  });
});

describe("what hostile content keeps", () => {
  const shell = { inShell: true };
  it.each([
    [
      '<a href="https://example.org/story?utm_source=newsletter&utm_medium=email&id=7">tracked link</a>',
      '<a href="https://example.org/story?id=7" target="_blank" rel="noopener noreferrer">tracked link</a>',
    ],
    ['<a href="javascript:window.top.__pwned=5">link</a>', "<a>link</a>"],
    ['<a href="tarvine://auth/callback?token=stolen">scheme link</a>', "<a>scheme link</a>"],
    [
      '<a href="mailto:editor@example.org">write</a>',
      '<a href="mailto:editor@example.org" target="_blank" rel="noopener noreferrer">write</a>',
    ],
    ['<img src="https://tracker.example/open.gif?u=123" width="1" height="1" alt="">', ""],
    ['<img src="https://stats.wordpress.com/b.gif?x=1" alt="">', ""],
    ['<img src="https://mail.example/o.gif" style="width: 1px; height: 1px" alt="">', ""],
    ['<img src="https://mail.example/o.gif" style="height:0 !important" alt="">', ""],
    ['<img src="https://mail.example/o.gif" style="display:none" alt="">', ""],
    ['<img src="https://mail.example/o.gif" style="visibility: hidden" alt="">', ""],
    ['<img src="https://mail.example/o.gif" style="opacity:0" alt="">', ""],
    ['<img src="x" onerror="steal()">', ""],
    ['<p onclick="steal()" style="position:fixed" class="fixed inset-0">Hi</p>', "<p>Hi</p>"],
    ['<form action="/x"><input name="a"></form>', ""],
  ])("%s", (input, output) => {
    expect(sanitizeHtml(input, shell)).toBe(output);
  });

  it("sends images through the relay with the address cleaned of tracking parameters", () => {
    const out = sanitizeHtml('<img src="/media/a.jpg?utm_campaign=x&w=800" alt="photo">', {
      baseUrl: "https://site.example/posts/1",
      inShell: true,
    });
    expect(out).toContain(`src="/_image/${relayKey("https://site.example/media/a.jpg?w=800")}"`);
    expect(sanitizeHtml('<img src="https://img.example/1.jpg" alt="">', { inShell: false })).toContain(
      `src="/images/${relayKey("https://img.example/1.jpg")}"`,
    );
  });

  it("resolves a relative link against the article's address, and leaves it inert without one", () => {
    const line = '<a href="/_image/aHR0cDovL2V4YW1wbGUub3JnL3guaHRtbA" target="_top">relay</a>';
    expect(sanitizeHtml(line, { baseUrl: "https://site.example/posts/1" })).toBe(
      '<a href="https://site.example/_image/aHR0cDovL2V4YW1wbGUub3JnL3guaHRtbA" target="_blank" rel="noopener noreferrer">relay</a>',
    );
    expect(sanitizeHtml(line)).toBe("<a>relay</a>");
  });

  it("keeps what an article needs", () => {
    const article =
      '<h2>Title</h2><p>Text with <a href="https://site.example/a">a link</a> and <em>emphasis</em>.</p><blockquote>quote</blockquote><ul><li>one</li></ul><pre><code>x</code></pre>';
    expect(sanitizeHtml(article)).toBe(
      article.replace(
        'href="https://site.example/a"',
        'href="https://site.example/a" target="_blank" rel="noopener noreferrer"',
      ),
    );
  });
});

describe("safeLinkAddress", () => {
  it.each([
    ["https://a.example/x?utm_source=y&fbclid=z&q=1#h", null, "https://a.example/x?q=1#h"],
    ["HTTPS://A.example/", null, "https://a.example/"],
    ["story/2", "https://a.example/news/1", "https://a.example/news/story/2"],
    ["  javascript:alert(1)", null, null],
    ["data:text/html,x", null, null],
    ["/local", null, null],
    ["tarvine://auth/callback", null, null],
  ])("%s (base %s)", (input, base, expected) => {
    expect(safeLinkAddress(input, base)).toBe(expected);
  });
});

describe("newsletter styles", () => {
  it.each([
    ["color:red;font-weight:bold", "color:red;font-weight:bold"],
    [
      'background:url("https://img.example/bg.png?utm_source=x")',
      `background:url("/_image/${relayKey("https://img.example/bg.png")}")`,
    ],
    ["background:url(javascript:void 0)", "background:none"],
    ["background:url(javascript:alert(1))", null],
    ['@import url("https://evil.example/t.css"); p{color:red}', null],
    ['background:image-set("https://evil.example/a.png" 1x)', null],
    ["background:u\\72l(https://evil.example/a.png)", null],
  ])("%s", (css, expected) => {
    expect(cleanNewsletterCss(css, { inShell: true })).toBe(expected);
  });

  it("keeps the issue's own head styles and puts the frame's policy first", () => {
    const doc = newsletterDocument(
      '<html><head><style>.x{color:red}</style></head><body><p class="x" style="color:blue">Issue</p></body></html>',
      { origin: ORIGIN },
    );
    expect(doc.indexOf("Content-Security-Policy")).toBeLessThan(doc.indexOf(".x{color:red}"));
    expect(doc).toContain(`img-src ${ORIGIN}/_image/ ${ORIGIN}/images/`);
    expect(doc).toContain('<p class="x" style="color:blue">Issue</p>');
  });

  it("drops an issue's pixels that only their style makes tiny or hidden, and keeps its styled pictures", () => {
    const doc = newsletterDocument(
      '<img src="https://mail.example/open.gif" style="width:1px;height:1px;border:0" alt="">' +
        '<img src="https://mail.example/seen.gif" style="display:none" alt="">' +
        '<img src="https://mail.example/cover.jpg" style="width:100%;opacity:0.9" alt="cover">',
      { origin: ORIGIN, inShell: true },
    );
    expect(doc).not.toContain(relayKey("https://mail.example/open.gif"));
    expect(doc).not.toContain(relayKey("https://mail.example/seen.gif"));
    expect(doc).toContain(`/_image/${relayKey("https://mail.example/cover.jpg")}`);
  });
});
