import iconv from "iconv-lite";
import { describe, expect, it } from "vitest";
import { parseFeedText, parseFetchedFeed } from "./parse.js";

const BASE = "https://news.example.test/feed.xml";

const rss = (channel: string, items: string, ns = "") =>
  `<?xml version="1.0" encoding="utf-8"?><rss version="2.0" xmlns:media="http://search.yahoo.com/mrss/" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:atom="http://www.w3.org/2005/Atom"${ns}><channel><title>Feed</title><link>https://news.example.test/</link>${channel}${items}</channel></rss>`;

describe("feed text decoding", () => {
  it.each([
    ["the charset of the Content-Type header", "latin1", "application/rss+xml; charset=ISO-8859-1", `<?xml version="1.0"?>`, "Café à la crème"],
    ["the XML declaration", "win1251", "application/rss+xml", `<?xml version="1.0" encoding="windows-1251"?>`, "Привет, мир"],
    ["the XML declaration, Shift_JIS", "shift_jis", "text/xml", `<?xml version="1.0" encoding="Shift_JIS"?>`, "日本語のニュース"],
    ["nothing at all (UTF-8)", "utf8", "application/rss+xml", `<?xml version="1.0"?>`, "Ñandú — “quoted”"],
  ])("reads the charset from %s", (_how, encoding, contentType, prolog, title) => {
    const xml = `${prolog}<rss version="2.0"><channel><title>${title}</title><item><title>${title}</title><guid>1</guid><description>${title}</description></item></channel></rss>`;
    const feed = parseFetchedFeed({ bytes: iconv.encode(xml, encoding), contentType, url: BASE });
    expect(feed.title).toBe(title);
    expect(feed.items[0]).toMatchObject({ title, summary: title });
  });

  it("resolves every HTML entity in titles and summaries, including escaped-twice ones", () => {
    const feed = parseFeedText(
      rss(
        "",
        `<item><title>Caf&amp;eacute; &amp;#8220;Noir&amp;#8221; &amp;hellip; &amp;frac12; price</title><guid>1</guid>
         <description>&lt;p&gt;Fish &amp;amp; chips&amp;nbsp;&amp;mdash; &amp;euro;5 &amp;larr; cheap&lt;/p&gt;&lt;script&gt;alert(1)&lt;/script&gt;</description></item>`,
      ),
      BASE,
    );
    expect(feed.items[0].title).toBe("Café “Noir” … ½ price");
    expect(feed.items[0].summary).toBe("Fish & chips — €5 ← cheap");
  });

  it("titles an untitled post with the beginning of its text", () => {
    const feed = parseFeedText(rss("", `<item><guid>1</guid><description>&lt;p&gt;Morning, all.&lt;/p&gt;</description></item>`), BASE);
    expect(feed.items[0].title).toBe("Morning, all.");
  });
});

describe("item pictures", () => {
  it.each([
    ["a Media RSS image", `<media:content url="https://img.example.test/m.jpg" medium="image"/>`, "https://img.example.test/m.jpg"],
    ["a Media RSS thumbnail", `<media:thumbnail url="/t.jpg"/>`, "https://news.example.test/t.jpg"],
    ["an image enclosure", `<enclosure url="https://img.example.test/e.png" type="image/png" length="1"/>`, "https://img.example.test/e.png"],
    [
      "the first real image of the content, past a tracking pixel",
      `<description>&lt;img src="https://t.example.test/p.gif" width="1" height="1"&gt;&lt;p&gt;Hi&lt;/p&gt;&lt;img src="pics/a.jpg"&gt;</description>`,
      "https://news.example.test/pics/a.jpg",
    ],
    ["nothing", `<description>No picture</description>`, null],
  ])("takes %s as media_url", (_what, extra, expected) => {
    const feed = parseFeedText(rss("", `<item><title>A</title><guid>1</guid>${extra}</item>`), BASE);
    expect(feed.items[0]).toMatchObject({ media_url: expected, item_type: "article", audio_url: null });
  });

  it("takes an Atom image enclosure and keeps an audio one as the episode's audio", () => {
    const feed = parseFeedText(
      `<feed xmlns="http://www.w3.org/2005/Atom"><title>A</title>
        <entry><id>1</id><title>Pic</title><link rel="enclosure" type="image/png" href="https://img.example.test/a.png"/></entry>
        <entry><id>2</id><title>Ep</title><link rel="enclosure" type="audio/mpeg" href="https://img.example.test/a.mp3"/></entry></feed>`,
      BASE,
    );
    expect(feed.items[0]).toMatchObject({ item_type: "article", media_url: "https://img.example.test/a.png" });
    expect(feed.items[1]).toMatchObject({ item_type: "episode", audio_url: "https://img.example.test/a.mp3" });
  });
});

describe("episodes", () => {
  const ITUNES = ` xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"`;
  it.each([
    ["an audio enclosure", `<enclosure url="https://cdn.example.test/e.mp3" type="audio/mpeg" length="1"/>`, "https://cdn.example.test/e.mp3", "audio/mpeg"],
    ["a video enclosure", `<enclosure url="https://cdn.example.test/e.webm" type="video/webm" length="1"/>`, "https://cdn.example.test/e.webm", "video/webm"],
    ["an untyped enclosure named like audio", `<enclosure url="https://cdn.example.test/e.M4A?x=1" length="1"/>`, "https://cdn.example.test/e.M4A?x=1", "audio/mp4"],
    ["a generic type named like video", `<enclosure url="https://cdn.example.test/e.mp4" type="application/octet-stream" length="1"/>`, "https://cdn.example.test/e.mp4", "video/mp4"],
    ["an image enclosure beside iTunes fields", `<enclosure url="https://cdn.example.test/cover.jpg" type="image/jpeg" length="1"/>`, null, null],
    ["an untyped enclosure that is not media", `<enclosure url="https://cdn.example.test/notes.pdf" length="1"/>`, null, null],
    ["an image first, then the audio", `<enclosure url="https://cdn.example.test/c.png" type="image/png"/><enclosure url="https://cdn.example.test/e.ogg" type="audio/ogg"/>`, "https://cdn.example.test/e.ogg", "audio/ogg"],
  ])("%s", (_what, enclosure, audio, mime) => {
    const feed = parseFeedText(rss("", `<item><title>A</title><guid>1</guid><itunes:duration>61</itunes:duration>${enclosure}</item>`, ITUNES), BASE);
    expect(feed.items[0]).toMatchObject({ item_type: audio ? "episode" : "article", audio_url: audio, media_mime: mime });
    expect(feed.source_type).toBe(audio ? "podcast" : "web");
  });

  it("takes a JSON Feed's audio attachment even when an image comes first", () => {
    const feed = parseFeedText(
      JSON.stringify({
        version: "https://jsonfeed.org/version/1.1",
        title: "J",
        items: [
          { id: "1", content_text: "x", attachments: [{ url: "https://cdn.example.test/c.jpg", mime_type: "image/jpeg" }, { url: "https://cdn.example.test/e.mp3", mime_type: "audio/mpeg", duration_in_seconds: 90 }] },
          { id: "2", content_text: "y", attachments: [{ url: "https://cdn.example.test/only.jpg", mime_type: "image/jpeg" }] },
        ],
      }),
      BASE,
    );
    expect(feed.items.map((i) => [i.item_type, i.audio_url, i.duration_seconds])).toEqual([
      ["episode", "https://cdn.example.test/e.mp3", 90],
      ["article", null, null],
    ]);
  });
});

describe("languages and history", () => {
  it("gives each item its own language or the feed's, as a canonical tag", () => {
    const feed = parseFeedText(
      rss("<language>EN_us</language>", `<item><title>A</title><guid>1</guid></item><item><title>B</title><guid>2</guid><dc:language>fr</dc:language></item>`),
      BASE,
    );
    expect(feed.language).toBe("en-US");
    expect(feed.items.map((i) => i.language)).toEqual(["en-US", "fr"]);

    const atom = parseFeedText(
      `<feed xmlns="http://www.w3.org/2005/Atom" xml:lang="es"><title>A</title><entry xml:lang="ca"><id>1</id><title>x</title></entry><entry><id>2</id><title>y</title></entry></feed>`,
      BASE,
    );
    expect(atom.items.map((i) => i.language)).toEqual(["ca", "es"]);
    expect(parseFeedText(rss("<language>not a language!</language>", `<item><title>A</title><guid>1</guid></item>`), BASE).items[0].language).toBeNull();
  });

  it("marks a feed history-capped unless it links to an archive of older items", () => {
    expect(parseFeedText(rss("", ""), BASE).history_capped).toBe(true);
    expect(parseFeedText(rss(`<atom:link rel="prev-archive" href="https://news.example.test/2025.xml"/>`, ""), BASE).history_capped).toBe(false);
  });
});

describe("social and video platforms", () => {
  it("reads a Mastodon account's posts as posts with handle, instance and pictures", () => {
    const feed = parseFeedText(
      `<?xml version="1.0"?><rss version="2.0" xmlns:media="http://search.yahoo.com/mrss/"><channel><title>Ada</title><link>https://social.example.test/@ada</link>
       <image><url>https://social.example.test/ada.png</url></image>
       <item><guid>https://social.example.test/@ada/1</guid><link>https://social.example.test/@ada/1</link><description>&lt;p&gt;Hello&lt;/p&gt;</description>
       <media:content url="https://social.example.test/1.jpg" type="image/jpeg" medium="image"/></item></channel></rss>`,
      BASE,
    );
    expect(feed.source_type).toBe("social");
    expect(feed.items[0].platform_metadata).toEqual({
      mastodon: {
        handle: "ada",
        instance: "social.example.test",
        display_name: "Ada",
        avatar_url: "https://social.example.test/ada.png",
        post_url: "https://social.example.test/@ada/1",
        media: [{ type: "image", url: "https://social.example.test/1.jpg" }],
      },
    });
  });

  it.each([
    ["https://www.youtube.com/watch?v=abcDEF12345", { youtube: { video_id: "abcDEF12345", channel: null } }],
    ["https://youtu.be/abcDEF12345", { youtube: { video_id: "abcDEF12345", channel: null } }],
    ["https://vimeo.com/76979871", { vimeo: { video_id: "76979871" } }],
    ["https://news.example.test/story", null],
  ])("reads the video of %s", (link, metadata) => {
    const feed = parseFeedText(rss("", `<item><title>V</title><guid>1</guid><link>${link}</link></item>`), BASE);
    expect(feed.items[0].platform_metadata).toEqual(metadata);
  });
});

const ATOM = `xmlns="http://www.w3.org/2005/Atom"`;
const ATOM03 = `version="0.3" xmlns="http://purl.org/atom/ns#"`;
const NS = {
  dc: `xmlns:dc="http://purl.org/dc/elements/1.1/"`,
  dcterms: `xmlns:dcterms="http://purl.org/dc/terms/"`,
  content: `xmlns:content="http://purl.org/rss/1.0/modules/content/"`,
  itunes: `xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"`,
  media: `xmlns:media="http://search.yahoo.com/mrss/"`,
  xhtml: `xmlns:xhtml="http://www.w3.org/1999/xhtml"`,
  rdf: `xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/"`,
};
const rss2 = (item: string, ns = "", channel = "<title>Feed</title>") =>
  `<?xml version="1.0"?><rss version="2.0" ${ns}><channel>${channel}<item>${item}</item></channel></rss>`;
const rdf = (item: string, ns = "") =>
  `<?xml version="1.0"?><rdf:RDF ${NS.rdf} ${ns}><channel rdf:about="http://example.org/"><title>Feed</title><link>http://example.org/</link></channel><item rdf:about="http://example.org/1">${item}</item></rdf:RDF>`;
const atom = (entry: string, feed = "<title>Feed</title>", attrs = "") => `<?xml version="1.0"?><feed ${ATOM} ${attrs}>${feed}<entry><id>urn:e1</id>${entry}</entry></feed>`;
const atom03 = (entry: string, feed = "<title>Feed</title>") => `<?xml version="1.0"?><feed ${ATOM03}>${feed}<entry><id>urn:e1</id>${entry}</entry></feed>`;
const jsonFeed = (item: object, feed: object = {}) => JSON.stringify({ version: "https://jsonfeed.org/version/1.1", title: "Feed", ...feed, items: [{ id: "1", ...item }] });
const b64 = (s: string) => Buffer.from(s).toString("base64");

/** The feed's fields and its first item's, as the reader would get them. */
function readFirst(doc: string) {
  const feed = parseFeedText(doc, BASE);
  return { feed, item: feed.items[0] };
}

describe("titles are plain text", () => {
  it.each([
    ["an Atom html title", atom(`<title type="html">Example &lt;b&gt;Atom&lt;/b&gt; &amp;amp; co</title>`), "Example Atom & co"],
    ["an Atom xhtml title", atom(`<title type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">Example <b>Atom</b> &amp; co</div></title>`), "Example Atom & co"],
    ["an Atom text title, markup characters kept", atom(`<title type="text">History of the &lt;blink&gt; tag</title>`), "History of the <blink> tag"],
    ["an escaped RSS title", rss2(`<title>Example &lt;b&gt;Atom&lt;/b&gt;</title><guid>1</guid>`), "Example Atom"],
    ["an RSS title in CDATA", rss2(`<title><![CDATA[Example <b>Atom</b>]]></title><guid>1</guid>`), "Example Atom"],
    ["an RSS title whose angle brackets are no markup", rss2(`<title>When x&lt;y and y&gt;z &amp;amp; more</title><guid>1</guid>`), "When x<y and y>z & more"],
    ["an Atom 0.3 escaped html title", atom03(`<title type="text/html" mode="escaped">Example &lt;b&gt;Atom&lt;/b&gt;</title>`), "Example Atom"],
    ["an Atom 0.3 base64 html title", atom03(`<title type="text/html" mode="base64">${b64("Example <b>Atom</b>")}</title>`), "Example Atom"],
    ["an Atom 0.3 base64 text title", atom03(`<title mode="base64">${b64("Tom & Jerry <3")}</title>`), "Tom & Jerry <3"],
  ])("%s", (_shape, doc, expected) => {
    expect(readFirst(doc).item.title).toBe(expected);
  });

  it("reads a feed title written as an XHTML block as its text", () => {
    const doc = atom(
      `<title>x</title>`,
      `<title type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml" class="t"><a href="http://example.org/">Example <em>Feed</em></a></div></title>`,
    );
    expect(readFirst(doc).feed.title).toBe("Example Feed");
  });
});

describe("content", () => {
  it.each([
    ["Atom text content is escaped, not parsed", atom(`<title>t</title><content type="text">History of the &lt;blink&gt; tag</content>`), "History of the &lt;blink&gt; tag"],
    ["Atom html content", atom(`<title>t</title><content type="html">&lt;p&gt;Hi&lt;/p&gt;</content>`), "<p>Hi</p>"],
    ["Atom 0.3 base64 content", atom03(`<title>t</title><content type="text/html" mode="base64">${b64("<p>Example <b>Atom</b></p>")}</content>`), "<p>Example <b>Atom</b></p>"],
    ["Atom 0.3 escaped content", atom03(`<title>t</title><content type="text/html" mode="escaped">&lt;p&gt;Example&lt;/p&gt;</content>`), "<p>Example</p>"],
    ["JSON Feed content_text", jsonFeed({ content_text: "1 < 2 & 3" }), "1 &lt; 2 &amp; 3"],
    ["an RSS item holding only content:encoded, in a channel without title", rss2(`<content:encoded>&lt;p&gt;Example content&lt;/p&gt;</content:encoded>`, NS.content, ""), "<p>Example content</p>"],
    [
      "an RSS item holding only xhtml:body, in a channel without title",
      rss2(`<xhtml:body><xhtml:p>Example <xhtml:b>content</xhtml:b><xhtml:br/>&amp; more</xhtml:p></xhtml:body>`, NS.xhtml, ""),
      "<p>Example <b>content</b><br>&amp; more</p>",
    ],
    ["an RSS item holding only an XHTML body", rss2(`<body xmlns="http://www.w3.org/1999/xhtml"><p class="a">Example content</p></body>`, "", ""), `<p class="a">Example content</p>`],
    ["an RSS item holding only fullitem", rss2(`<fullitem>&lt;p&gt;Example content&lt;/p&gt;</fullitem>`, "", ""), "<p>Example content</p>"],
    ["content:encoded wins over an XHTML body", rss2(`<content:encoded>&lt;p&gt;A&lt;/p&gt;</content:encoded><xhtml:body><xhtml:p>B</xhtml:p></xhtml:body>`, `${NS.content} ${NS.xhtml}`), "<p>A</p>"],
  ])("%s", (_shape, doc, expected) => {
    expect(readFirst(doc).item.content).toBe(expected);
  });

  it.each([
    ["dc:title, dc:description", rdf(`<dc:title>DC title</dc:title><dc:description>DC text</dc:description>`, NS.dc), "DC title", "DC text"],
    ["itunes:summary", rss2(`<title>T</title><guid>1</guid><itunes:summary>Show notes</itunes:summary>`, NS.itunes), "T", "Show notes"],
    ["description over itunes:summary", rss2(`<title>T</title><guid>1</guid><description>Desc</description><itunes:summary>Notes</itunes:summary>`, NS.itunes), "T", "Desc"],
  ])("falls back on %s when the plain elements are missing", (_shape, doc, title, summary) => {
    expect(readFirst(doc).item).toMatchObject({ title, summary });
  });
});

describe("item keys and links", () => {
  it("keeps an item with neither id nor link under a key made from its content", () => {
    const doc = (text: string) => rss2(`<description>${text}</description>`);
    const [first, again, other] = [doc("Only a description"), doc("Only a description"), doc("Another one")].map((d) => readFirst(d).item);
    expect(first.guid).toMatch(/^urn:sha256:[0-9a-f]{64}$/);
    expect(again.guid).toBe(first.guid);
    expect(other.guid).not.toBe(first.guid);
    expect(first.summary).toBe("Only a description");

    const entries = parseFeedText(`<feed ${ATOM}><title>F</title><entry><title>One</title></entry><entry><title>Two</title></entry></feed>`, BASE).items;
    expect(new Set(entries.map((e) => e.guid)).size).toBe(2);
  });

  it.each([
    ["a permalink guid stands in for a missing link", `<guid>http://example.org/a</guid>`, "http://example.org/a"],
    ["an explicit permalink guid", `<guid isPermaLink="true">http://example.org/a</guid>`, "http://example.org/a"],
    ["a guid that is not a permalink", `<guid isPermaLink="false">http://example.org/a</guid>`, null],
    ["a guid that is not an address", `<guid>tag:example.org,2004:1</guid>`, null],
    ["the link over the guid", `<guid>http://example.org/a</guid><link>http://example.org/b</link>`, "http://example.org/b"],
  ])("%s", (_shape, item, link) => {
    expect(readFirst(rss2(`<title>T</title>${item}`)).item.canonical_url).toBe(link);
  });

  it("resolves links and content against the xml:base in force, nested, relative to the document", () => {
    const doc = `<?xml version="1.0"?><feed ${ATOM} xml:base="sub/"><title>F</title><link href="index.html"/>
      <entry xml:base="/archives/"><id>1</id><title>t</title><link href="entry.html"/>
        <content type="html" xml:base="2004/">&lt;a href="x.html"&gt;x&lt;/a&gt; &lt;img src="../i.png" srcset="a.png 1x, http://cdn.example.org/b.png 2x"&gt; &lt;a href="#n"&gt;n&lt;/a&gt;</content></entry>
      <entry><id>2</id><title>u</title><link href="two.html"/><content type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml"><a href="y.html">y</a></div></content></entry></feed>`;
    const feed = parseFeedText(doc, BASE);
    expect(feed.website).toBe("https://news.example.test/sub/index.html");
    expect(feed.items[0].canonical_url).toBe("https://news.example.test/archives/entry.html");
    expect(feed.items[0].content).toBe(
      `<a href="https://news.example.test/archives/2004/x.html">x</a> <img src="https://news.example.test/archives/i.png" srcset="https://news.example.test/archives/2004/a.png 1x, http://cdn.example.org/b.png 2x"> <a href="#n">n</a>`,
    );
    expect(feed.items[1].canonical_url).toBe("https://news.example.test/sub/two.html");
    expect(feed.items[1].content).toBe(`<a href="https://news.example.test/sub/y.html">y</a>`);
  });

  it("resolves an RSS item's relative links against its xml:base or the document", () => {
    const feed = parseFeedText(rss2(`<title>T</title><link>a.html</link><description>&lt;img src="p.png"&gt;</description>`), BASE);
    expect(feed.items[0]).toMatchObject({ canonical_url: "https://news.example.test/a.html", content: `<img src="https://news.example.test/p.png">` });
    const based = parseFeedText(rss2(`<title>T</title><link>a.html</link>`).replace("<item>", `<item xml:base="http://example.org/x/">`), BASE);
    expect(based.items[0].canonical_url).toBe("http://example.org/x/a.html");
  });
});

describe("authors, dates and categories", () => {
  it.each([
    ["RSS author", rss2(`<guid>1</guid><author>bob@example.com (Bob Smith)</author>`), "Bob Smith"],
    ["RSS author as a bare address", rss2(`<guid>1</guid><author>bob@example.com</author>`), "bob@example.com"],
    ["dc:creator", rss2(`<guid>1</guid><dc:creator>Ann</dc:creator><dc:creator>Bea</dc:creator>`, NS.dc), "Ann, Bea"],
    ["itunes:author", rss2(`<guid>1</guid><itunes:author>The Hosts</itunes:author>`, NS.itunes), "The Hosts"],
    ["the Atom entry's authors", atom(`<title>t</title><author><name>Ann</name></author><author><name>Bea</name><email>b@example.org</email></author>`), "Ann, Bea"],
    ["the Atom feed's author for an entry with none", atom(`<title>t</title>`, `<title>F</title><author><name>Feed Owner</name></author>`), "Feed Owner"],
    ["JSON Feed authors", jsonFeed({ content_text: "x", authors: [{ name: "Ann" }, { url: "https://x.example" }, { name: "Bea" }] }), "Ann, Bea"],
    ["the JSON Feed's authors for an item with none", jsonFeed({ content_text: "x" }, { authors: [{ name: "Owner" }] }), "Owner"],
  ])("reads %s", (_shape, doc, author) => {
    expect(readFirst(doc).item.author).toBe(author);
  });

  it.each([
    ["dcterms:issued", rdf(`<title>t</title><link>http://example.org/1</link><dcterms:issued>2003-12-31T10:14:55Z</dcterms:issued>`, NS.dcterms), "2003-12-31T10:14:55.000Z"],
    ["dcterms:modified", rdf(`<title>t</title><link>http://example.org/1</link><dcterms:modified>2004-01-02T00:00:00+01:00</dcterms:modified>`, NS.dcterms), "2004-01-01T23:00:00.000Z"],
    ["dcterms:issued over dcterms:modified", rss2(`<guid>1</guid><dcterms:modified>2005-01-01T00:00:00Z</dcterms:modified><dcterms:issued>2004-01-01T00:00:00Z</dcterms:issued>`, NS.dcterms), "2004-01-01T00:00:00.000Z"],
    ["dc:date", rdf(`<title>t</title><link>http://example.org/1</link><dc:date>2002-10-02T10:00:00-05:00</dc:date>`, NS.dc), "2002-10-02T15:00:00.000Z"],
    ["Atom 0.3 issued", atom03(`<title>t</title><issued>2003-12-13T08:29:29-04:00</issued><modified>2003-12-14T00:00:00Z</modified>`), "2003-12-13T12:29:29.000Z"],
  ])("dates an item by %s", (_shape, doc, date) => {
    expect(readFirst(doc).item.published_at).toBe(date);
  });

  it.each([
    ["RSS category and dc:subject", rss2(`<guid>1</guid><category>News</category><category domain="x">Tech</category><dc:subject>news</dc:subject><dc:subject>Science</dc:subject>`, NS.dc), ["News", "Tech", "Science"]],
    ["Atom category label, else term", atom(`<title>t</title><category term="tech" label="Technology"/><category term="science"/>`), ["Technology", "science"]],
    ["JSON Feed tags", jsonFeed({ content_text: "x", tags: ["a", "b", " "] }), ["a", "b"]],
    ["nothing", rss2(`<guid>1</guid>`), []],
  ])("takes %s as the item's categories", (_shape, doc, categories) => {
    expect(readFirst(doc).item.categories).toEqual(categories);
  });
});

describe("enclosures", () => {
  it.each([
    [
      "every RSS enclosure, with type and length",
      rss2(`<guid>1</guid><enclosure url="/a.mp3" length="1234" type="audio/mpeg"/><enclosure url="http://example.org/b.pdf" length="0" type="Application/PDF"/>`),
      [
        { url: "https://news.example.test/a.mp3", type: "audio/mpeg", length: 1234 },
        { url: "http://example.org/b.pdf", type: "application/pdf", length: null },
      ],
    ],
    [
      "Atom enclosure links",
      atom(`<title>t</title><link rel="enclosure" href="e.ogg" type="audio/ogg" length="99"/><link rel="enclosure" href="e.jpg"/><link rel="alternate" href="x.html"/>`),
      [
        { url: "https://news.example.test/e.ogg", type: "audio/ogg", length: 99 },
        { url: "https://news.example.test/e.jpg", type: null, length: null },
      ],
    ],
    [
      "JSON Feed attachments",
      jsonFeed({ content_text: "x", attachments: [{ url: "https://c.example/e.m4a", mime_type: "audio/mp4", size_in_bytes: 500 }, { url: "https://c.example/t.vtt", mime_type: "text/vtt" }] }),
      [
        { url: "https://c.example/e.m4a", type: "audio/mp4", length: 500 },
        { url: "https://c.example/t.vtt", type: "text/vtt", length: null },
      ],
    ],
    [
      "Media RSS files, alone and grouped, each address once",
      rss2(
        `<guid>1</guid><enclosure url="http://example.org/v.mp4" type="video/mp4" length="10"/><media:content url="http://example.org/v.mp4" type="video/mp4"/><media:group><media:content url="http://example.org/v.webm" type="video/webm" fileSize="20"/></media:group>`,
        NS.media,
      ),
      [
        { url: "http://example.org/v.mp4", type: "video/mp4", length: 10 },
        { url: "http://example.org/v.webm", type: "video/webm", length: 20 },
      ],
    ],
  ])("keeps %s", (_shape, doc, enclosures) => {
    expect(readFirst(doc).item.enclosures).toEqual(enclosures);
  });
});

describe("content hash", () => {
  const item = (title: string, body: string, extra = "") => readFirst(rss2(`<guid>1</guid><title>${title}</title><link>http://example.org/1</link><description>${body}</description>${extra}`)).item;

  it("stays the same for the same item and changes when its title or text is edited", () => {
    const first = item("Title", "Body");
    expect(first.content_hash).toMatch(/^[0-9a-f]{64}$/);
    expect(item("Title", "Body", "<pubDate>Tue, 10 Jun 2003 04:00:00 GMT</pubDate>").content_hash).toBe(first.content_hash);
    expect(item("Title", "Body, corrected").content_hash).not.toBe(first.content_hash);
    expect(item("Title!", "Body").content_hash).not.toBe(first.content_hash);
    expect(item("Title!", "Body").guid).toBe(first.guid);
  });
});

describe("charsets beyond the browser's", () => {
  const xml = `<?xml version="1.0" encoding="utf-32"?><rss version="2.0"><channel><title>Ünïcødé 𝄞</title></channel></rss>`;
  it.each([
    ["UTF-32LE with a byte-order mark", iconv.encode(xml, "utf-32le", { addBOM: true })],
    ["UTF-32BE with a byte-order mark", iconv.encode(xml, "utf-32be", { addBOM: true })],
    ["UTF-32LE without one", iconv.encode(xml, "utf-32le")],
    ["UTF-32BE without one", iconv.encode(xml, "utf-32be")],
  ])("reads %s", (_how, bytes) => {
    expect(parseFetchedFeed({ bytes, contentType: "application/xml", url: BASE }).title).toBe("Ünïcødé 𝄞");
  });

  it("takes a charset label in single quotes", () => {
    const bytes = iconv.encode(`<rss version="2.0"><channel><title>Café</title></channel></rss>`, "latin1");
    expect(parseFetchedFeed({ bytes, contentType: "text/xml; charset='iso-8859-1'", url: BASE }).title).toBe("Café");
  });
});

describe("hostile and broken documents", () => {
  const laughs = `<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY a "aaaaaaaaaa">${Array.from({ length: 9 }, (_, i) => `<!ENTITY ${"b".repeat(i + 1)} "${`&${i === 0 ? "a" : "b".repeat(i)};`.repeat(10)}">`).join("")}]>`;

  it("never expands entities a document declares, and refuses external ones", () => {
    const doc = `${laughs}<rss version="2.0"><channel><title>Laughs &bbbbbbbbb;</title><item><guid>1</guid><title>&bbbbbbbbb;</title><description>&bbbbbbbbb;</description></item></channel></rss>`;
    const started = Date.now();
    const feed = parseFeedText(doc, BASE);
    expect(Date.now() - started).toBeLessThan(5000);
    expect(JSON.stringify(feed).length).toBeLessThan(10_000);
    expect(feed.title).not.toContain("aaaa");

    const xxe = `<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY x SYSTEM "file:///etc/passwd">]><rss version="2.0"><channel><title>T</title><item><guid>1</guid><description>&x;</description></item></channel></rss>`;
    expect(() => parseFeedText(xxe, BASE)).toThrow("does not appear to be a valid RSS/Atom feed");
  });

  it("reads markup nested a hundred thousand levels deep in time that grows with its length", () => {
    const depth = 150_000;
    const started = Date.now();
    const html = parseFeedText(rss2(`<guid>1</guid><description>${"&lt;div&gt;".repeat(depth)}&lt;img src="a.png"&gt;Deep</description>`), BASE);
    const xhtml = parseFeedText(rss2(`<xhtml:body>${"<xhtml:div>".repeat(depth)}<xhtml:img src="a.png"/>Deep</xhtml:body>`, NS.xhtml), BASE);
    // Generous: each read takes about a second on a busy machine, and took minutes when the depth cost its square.
    expect(Date.now() - started).toBeLessThan(20_000);
    for (const feed of [html, xhtml]) expect(feed.items[0]).toMatchObject({ summary: "Deep", media_url: "https://news.example.test/a.png" });
  });

  it("resolves relative addresses in content without rewriting anything else, however deep or hostile", () => {
    const html = [
      `${"<div>".repeat(5000)}<a href=x.html title='say "hi"'>x</a>`,
      `<img src=x onerror="alert(1)"><IMG SRC = 'y.png' alt>`,
      `<noscript><p title="</noscript><img src=z onerror=alert(2)>"></p></noscript>`,
      `<a href="java&#x09;script:alert(3)">a</a><a href=" javascript:alert(4)">b</a><a href="#top">c</a>`,
      `<style>body{background:url(bg.png)}</style><script>var s = '<img src=w>';</script>`,
    ].join("\n");
    const escaped = html.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
    const feed = parseFeedText(rss2(`<guid>1</guid><description>${escaped}</description>`), BASE);
    expect(feed.items[0].content).toBe(
      [
        `${"<div>".repeat(5000)}<a href="https://news.example.test/x.html" title='say "hi"'>x</a>`,
        `<img src="https://news.example.test/x" onerror="alert(1)"><IMG SRC = 'https://news.example.test/y.png' alt>`,
        `<noscript><p title="</noscript><img src=z onerror=alert(2)>"></p></noscript>`,
        `<a href="java&#x09;script:alert(3)">a</a><a href=" javascript:alert(4)">b</a><a href="#top">c</a>`,
        `<style>body{background:url(bg.png)}</style><script>var s = '<img src=w>';</script>`,
      ].join("\n"),
    );
  });

  it.each([
    ["XML that is no feed", `<?xml version="1.0"?><note><to>Ann</to><body>Hi</body></note>`],
    ["a page cut off in its head", `<!DOCTYPE html><html><head><title>Not a feed</title><link rel="stylesheet" href="a.css">`],
    ["an HTML page", `<!DOCTYPE html><html><head><title>Not a feed</title></head><body><p>Hi</p></body></html>`],
    ["bytes that are no text", "\u0000\u0001\u0002\uFFFD\uFFFD<<<>>>&&&"],
    ["an empty document", ""],
    ["JSON that is not a feed", `{"hello": "world"}`],
  ])("refuses %s with a clear error", (_shape, doc) => {
    expect(() => parseFeedText(doc, BASE)).toThrow("does not appear to be a valid RSS/Atom feed");
  });

  it.each([
    ["invalid UTF-8 inside a title", Buffer.concat([Buffer.from(`<rss version="2.0"><channel><title>Caf`), Buffer.from([0xc3, 0x28, 0xff]), Buffer.from(`</title><item><guid>1</guid></item></channel></rss>`)])],
    ["a base64 body that is not base64", Buffer.from(atom03(`<title>t</title><content mode="base64" type="text/html">%%% not base64 %%%</content>`))],
    ["an unclosed XHTML body", Buffer.from(rss2(`<guid>1</guid><xhtml:body><xhtml:p>Example`, NS.xhtml, "<title>T</title>"))],
    ["a declared charset the bytes do not match", Buffer.from(`<?xml version="1.0" encoding="shift_jis"?><rss version="2.0"><channel><title>Ünï</title><item><guid>1</guid></item></channel></rss>`)],
  ])("reads what it can of %s without failing", (_shape, bytes) => {
    const feed = parseFetchedFeed({ bytes, contentType: "application/xml", url: BASE });
    expect(feed.title.length).toBeGreaterThan(0);
    expect(feed.items).toHaveLength(1);
  });
});

describe("malformed documents read as leniently as readers always have", () => {
  const two = `<item><title>One</title><guid>1</guid></item><item><title>Two</title><guid>2</guid></item>`;
  const head = `<?xml version="1.0"?><rss version="2.0"><channel><title>T</title><link>https://news.example.test/</link>`;
  const atomHead = `<?xml version="1.0"?><feed xmlns="http://www.w3.org/2005/Atom"><title>A</title>`;
  it.each([
    ["an RSS document cut off in the middle of an item", `${head}${two}<item><title>Thr`, [["1", "One"], ["2", "Two"]]],
    ["an RSS document cut off inside a CDATA body", `${head}${two}<item><title>Three</title><guid>3</guid><description><![CDATA[<p>Hel`, [["1", "One"], ["2", "Two"]]],
    ["an RSS document cut off right after an item", `${head}${two}`, [["1", "One"], ["2", "Two"]]],
    ["an Atom document cut off inside an entry's title", `${atomHead}<entry><id>e1</id><title>First</title></entry><entry><id>e2</id><title>Sec`, [["e1", "First"]]],
    ["an entry cut off inside a nested element", `${atomHead}<entry><id>e1</id><title>First</title></entry><entry><id>e2</id><author><name>An`, [["e1", "First"]]],
    ["HTML entities the document never declares", `${head}<item><title>A&nbsp;B &mdash; C&hellip;</title><guid>1</guid></item></channel></rss>`, [["1", "A B — C…"]]],
    ["a bare ampersand in text and in a link", `${head}<item><title>Tom & Jerry</title><link>https://news.example.test/?a=1&b=2</link><guid>1</guid></item></channel></rss>`, [["1", "Tom & Jerry"]]],
    ["a bare less-than sign in a title", `${head}<item><title>1 < 2</title><guid>1</guid></item><item><title>3 > 2</title><guid>2</guid></item></channel></rss>`, [["1", "1 < 2"], ["2", "3 > 2"]]],
    ["text before the XML declaration", `Warning: deprecated call in feed.php on line 3\n${head}${two}</channel></rss>`, [["1", "One"], ["2", "Two"]]],
    ["blank lines and a doubled byte order mark first", `\uFEFF\uFEFF\n\n${head}${two}</channel></rss>`, [["1", "One"], ["2", "Two"]]],
    ["the Atom namespace in the wrong case", `<feed xmlns="http://www.w3.org/2005/ATOM"><title>A</title><entry><id>e1</id><title>First</title></entry></feed>`, [["e1", "First"]]],
    ["Atom without a namespace", `<feed><title>A</title><entry><id>e1</id><title>First</title></entry></feed>`, [["e1", "First"]]],
    ["RSS written in upper case", `<RSS version="2.0"><CHANNEL><TITLE>T</TITLE><ITEM><TITLE>One</TITLE><GUID>1</GUID></ITEM></CHANNEL></RSS>`, [["1", "One"]]],
    ["RSS 1.0 without its own namespace", `<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><channel><title>R</title></channel><item rdf:about="https://x.test/1"><title>One</title></item></rdf:RDF>`, [["https://x.test/1", "One"]]],
    ["module prefixes never declared", `${head}<item><title>One</title><guid>1</guid><dc:creator>Ann</dc:creator><content:encoded><![CDATA[<p>Body</p>]]></content:encoded></item></channel></rss>`, [["1", "One"]]],
    ["an end tag misspelt", `${head}<item><title>One</title><guid>1</guid></itme></item><item><title>Two</title><guid>2</guid></item></channel></rss>`, [["1", "One"], ["2", "Two"]]],
    ["an end tag in another case than its start tag", `${head}<item><title>One</title><guid>1</guid></ITEM><item><title>Two</title><guid>2</guid></Item></channel></rss>`, [["1", "One"], ["2", "Two"]]],
    ["HTML left unescaped in a description", `${head}<item><title>One</title><guid>1</guid><description><p>one<br>two</description></item><item><title>Two</title><guid>2</guid></item></channel></rss>`, [["1", "One"], ["2", "Two"]]],
  ])("reads the whole entries of %s", (_shape, doc, expected) => {
    const feed = parseFetchedFeed({ bytes: Buffer.from(doc), contentType: "application/xml", url: BASE });
    expect(feed.items.map((i) => [i.guid, i.title])).toEqual(expected);
  });

  it("keeps what the undeclared modules say", () => {
    const doc = `<rss version="2.0"><channel><title>T</title><item><title>One</title><guid>1</guid><dc:creator>Ann</dc:creator><content:encoded><![CDATA[<p>Body</p>]]></content:encoded></item></channel></rss>`;
    expect(parseFeedText(doc, BASE).items[0]).toMatchObject({ author: "Ann", content: "<p>Body</p>" });
  });
});
