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
