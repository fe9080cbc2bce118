import iconv from "iconv-lite";
import { describe, expect, it } from "vitest";
import { healthDuring, STALL_BOUND_MS } from "../../test/health.js";
import { readingService } from "../../test/reading.js";

const env = readingService();

const PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>Tides | Harbour Times</title><base href="https://elsewhere.example.test/"></head>
<body><nav><a href="/">Home</a> <a href="/sport">Sport</a> Subscribe now!</nav>
<article><h1>Tides</h1>
<p>The spring tide reached the harbour wall on Sunday morning, a little higher than the almanac had promised, and the ferries waited an hour.</p>
<p>Harbour staff measured the water against the old painted marks. <img src="pics/wall.jpg" alt="The wall"> Nobody remembers it higher.</p>
<p>This paragraph is only on the page, never in the feed, which carried a short excerpt of the story.</p>
</article><footer>© Harbour Times · Cookie settings</footer></body></html>`;

const itemAt = (title: string, url: string | null) => env.article(title, { canonical_url: url });

describe("full content", () => {
  it("switches to the article text of the page, fetched once, and back to the feed's", async () => {
    env.site.set("/tides", "text/html; charset=utf-8", PAGE);
    const { token, id } = await itemAt("Tides", `${env.site.origin}/tides`);
    const fetches = () => env.site.requests.filter((r) => r.path === "/tides").length;

    const on = await env.svc.json("PATCH", `/v1/items/${id}`, { token, body: { prefers_full_content: true } });
    expect(on.status).toBe(200);
    expect(on.body.prefers_full_content).toBe(true);
    expect(on.body.content).toContain("This paragraph is only on the page");
    expect(on.body.content).not.toContain("Subscribe now");
    expect(on.body.content).not.toContain("Cookie settings");
    // Relative addresses resolve against the page's own address, never against its <base>.
    expect(on.body.content).toContain(`src="${env.site.origin}/pics/wall.jpg"`);

    expect((await env.svc.json("GET", `/v1/items/${id}`, { token })).body.content).toBe(on.body.content);
    const off = await env.svc.json("PATCH", `/v1/items/${id}`, { token, body: { prefers_full_content: false } });
    expect(off.body).toMatchObject({ prefers_full_content: false, content: "<p>Body 0</p>" });
    const again = await env.svc.json("PATCH", `/v1/items/${id}`, { token, body: { prefers_full_content: true } });
    expect(again.body.content).toBe(on.body.content);
    expect(fetches()).toBe(1);
  });

  it("decodes a page by the charset its <meta> declares", async () => {
    const page = PAGE.replace('charset="utf-8"', 'charset="windows-1252"').replace("Tides</h1>", "Marées et café</h1>");
    env.site.set("/latin", "text/html", iconv.encode(page, "win1252"));
    const { token, id } = await itemAt("Latin", `${env.site.origin}/latin`);
    const on = await env.svc.json("PATCH", `/v1/items/${id}`, { token, body: { prefers_full_content: true } });
    expect(on.body.content).toContain("Marées et café");
  });

  it.each([
    ["a page that answers 404", "/gone", 502, "FULL_CONTENT_UNAVAILABLE", "answered 404"],
    ["an address that is not a web page", "/paper.pdf", 422, "NOT_AN_ARTICLE_PAGE", "not a web page"],
    ["a page with no article text", "/empty", 422, "NO_ARTICLE_TEXT", "No article text"],
    ["an address on a private network", "http://10.20.30.40/story", 502, "FULL_CONTENT_UNAVAILABLE", "not allowed"],
    ["an item without an address", null, 422, "NO_ARTICLE_PAGE", "no article page"],
  ])("refuses the switch for %s and keeps the feed's text", async (what, path, status, code, text) => {
    env.site.set("/gone", "text/html", "gone", undefined, 404);
    env.site.set("/paper.pdf", "application/pdf", "%PDF-1.4");
    env.site.set("/empty", "text/html", "<!doctype html><html><body></body></html>");
    const url = path === null ? null : path.startsWith("/") ? `${env.site.origin}${path}` : path;
    const { token, id } = await itemAt(`Refused ${what}`, url);
    const res = await env.svc.json("PATCH", `/v1/items/${id}`, { token, body: { prefers_full_content: true, is_saved: true } });
    expect(res.status).toBe(status);
    expect(res.body.error).toBe(code);
    expect(`${res.body.message} ${res.body.detail}`).toContain(text);
    const item = (await env.svc.json("GET", `/v1/items/${id}`, { token })).body;
    expect(item).toMatchObject({ prefers_full_content: false, is_saved: false, content: "<p>Body 0</p>" });
  });

  it.each([1_000, 200_000])("keeps answering /health while it reads a page nested %i deep, and finds its article", async (depth) => {
    const story = "<p>The harbour wall held through the night, and by morning the ferries ran again on time. </p>".repeat(8);
    env.site.set(`/nested-${depth}`, "text/html", `<!doctype html><html><body>${"<div>".repeat(depth)}${story}${"</div>".repeat(depth)}</body></html>`);
    const { token, id } = await itemAt(`Nested ${depth}`, `${env.site.origin}/nested-${depth}`);
    const { result, longestGapMs } = await healthDuring(env.svc, env.svc.json("PATCH", `/v1/items/${id}`, { token, body: { prefers_full_content: true } }));
    expect(longestGapMs).toBeLessThan(STALL_BOUND_MS);
    expect(result.status).toBe(200);
    expect(result.body.content).toContain("The harbour wall held through the night");
  }, 60_000);
});
