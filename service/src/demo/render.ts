import { DEMO_FEEDS, DEMO_PODCAST, type DemoFeed } from "./content.js";

/** Demo dates hang off the start of the current hour so the library always looks recent. */
function dateFor(hoursAgo: number, now = Date.now()) {
  const hour = Math.floor(now / 3600_000) * 3600_000;
  return new Date(hour - hoursAgo * 3600_000);
}

const esc = (s: string) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

export function renderFeed(feed: DemoFeed, origin: string): { type: string; body: string } {
  const site = `${origin}/demo/${feed.name}/`;
  if (feed.format === "atom") {
    const entries = feed.articles
      .map(
        (a) => `  <entry>
    <title>${esc(a.title)}</title>
    <id>${site}${a.slug}</id>
    <link href="${site}${a.slug}"/>
    <updated>${dateFor(a.hoursAgo).toISOString()}</updated>
    <author><name>${esc(a.author)}</name></author>
    <content type="html">${esc(a.html)}</content>
  </entry>`,
      )
      .join("\n");
    return {
      type: "application/atom+xml; charset=utf-8",
      body: `<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom">
  <title>${esc(feed.title)}</title>
  <subtitle>${esc(feed.description)}</subtitle>
  <id>${site}</id>
  <link href="${site}"/>
  <updated>${dateFor(Math.min(...feed.articles.map((a) => a.hoursAgo))).toISOString()}</updated>
${entries}
</feed>`,
    };
  }
  if (feed.format === "json") {
    return {
      type: "application/feed+json; charset=utf-8",
      body: JSON.stringify({
        version: "https://jsonfeed.org/version/1.1",
        title: feed.title,
        description: feed.description,
        home_page_url: site,
        feed_url: `${origin}/demo/feeds/${feed.name}.json`,
        items: feed.articles.map((a) => ({
          id: `${site}${a.slug}`,
          url: `${site}${a.slug}`,
          title: a.title,
          content_html: a.html,
          date_published: dateFor(a.hoursAgo).toISOString(),
          authors: [{ name: a.author }],
        })),
      }),
    };
  }
  const items = feed.articles
    .map(
      (a) => `    <item>
      <title>${esc(a.title)}</title>
      <link>${site}${a.slug}</link>
      <guid isPermaLink="true">${site}${a.slug}</guid>
      <pubDate>${dateFor(a.hoursAgo).toUTCString()}</pubDate>
      <dc:creator>${esc(a.author)}</dc:creator>
      <description>${esc(a.html)}</description>
    </item>`,
    )
    .join("\n");
  return {
    type: "application/rss+xml; charset=utf-8",
    body: `<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/">
  <channel>
    <title>${esc(feed.title)}</title>
    <link>${site}</link>
    <description>${esc(feed.description)}</description>
    <language>en</language>
${items}
  </channel>
</rss>`,
  };
}

export function renderPodcast(origin: string): string {
  const site = `${origin}/demo/${DEMO_PODCAST.name}/`;
  const items = DEMO_PODCAST.episodes
    .map((e) => {
      const audio = `${origin}/demo/audio/${DEMO_PODCAST.name}-${e.n}.wav`;
      return `    <item>
      <title>${esc(e.title)}</title>
      <guid isPermaLink="false">${DEMO_PODCAST.name}-${e.n}</guid>
      <link>${site}${e.n}</link>
      <pubDate>${dateFor(e.hoursAgo).toUTCString()}</pubDate>
      <description>${esc(e.notes)}</description>
      <enclosure url="${audio}" length="${wavBytes(e.tones.length)}" type="audio/wav"/>
      <itunes:duration>${Math.round(e.tones.length * TONE_SECONDS)}</itunes:duration>
      <itunes:episode>${e.n}</itunes:episode>
    </item>`;
    })
    .join("\n");
  return `<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd">
  <channel>
    <title>${esc(DEMO_PODCAST.title)}</title>
    <link>${site}</link>
    <description>${esc(DEMO_PODCAST.description)}</description>
    <language>en</language>
    <itunes:author>${esc(DEMO_PODCAST.artist)}</itunes:author>
${items}
  </channel>
</rss>`;
}

const SAMPLE_RATE = 8000;
const TONE_SECONDS = 1.5;

function wavBytes(tones: number) {
  return 44 + Math.round(tones * TONE_SECONDS * SAMPLE_RATE) * 2;
}

/** A mono 16-bit PCM WAV of the given tones, each faded in and out so there are no clicks. */
export function renderTones(tones: number[]): Buffer {
  const perTone = Math.round(TONE_SECONDS * SAMPLE_RATE);
  const samples = tones.length * perTone;
  const buf = Buffer.alloc(44 + samples * 2);
  buf.write("RIFF", 0);
  buf.writeUInt32LE(36 + samples * 2, 4);
  buf.write("WAVE", 8);
  buf.write("fmt ", 12);
  buf.writeUInt32LE(16, 16);
  buf.writeUInt16LE(1, 20);
  buf.writeUInt16LE(1, 22);
  buf.writeUInt32LE(SAMPLE_RATE, 24);
  buf.writeUInt32LE(SAMPLE_RATE * 2, 28);
  buf.writeUInt16LE(2, 32);
  buf.writeUInt16LE(16, 34);
  buf.write("data", 36);
  buf.writeUInt32LE(samples * 2, 40);
  const fade = Math.round(0.05 * SAMPLE_RATE);
  tones.forEach((f, t) => {
    for (let i = 0; i < perTone; i++) {
      const env = Math.min(1, i / fade, (perTone - i) / fade);
      const v = Math.sin((2 * Math.PI * f * i) / SAMPLE_RATE) * 0.3 * env;
      buf.writeInt16LE(Math.round(v * 32767), 44 + (t * perTone + i) * 2);
    }
  });
  return buf;
}

export function demoIndexHtml(origin: string) {
  const links = [
    ...DEMO_FEEDS.map((f) => {
      const type = f.format === "atom" ? "application/atom+xml" : f.format === "json" ? "application/feed+json" : "application/rss+xml";
      return `<link rel="alternate" type="${type}" title="${esc(f.title)}" href="${origin}/demo/feeds/${f.name}.${f.format === "json" ? "json" : "xml"}">`;
    }),
    `<link rel="alternate" type="application/rss+xml" title="${esc(DEMO_PODCAST.title)}" href="${origin}/demo/feeds/${DEMO_PODCAST.name}.xml">`,
  ];
  return `<!doctype html><html><head><meta charset="utf-8"><title>Tarvine demo feeds</title>
${links.join("\n")}
</head><body><h1>Tarvine demo feeds</h1><ul>
${DEMO_FEEDS.map((f) => `<li>${esc(f.title)}</li>`).join("\n")}<li>${esc(DEMO_PODCAST.title)}</li>
</ul></body></html>`;
}

export function feedPath(f: DemoFeed) {
  return `/demo/feeds/${f.name}.${f.format === "json" ? "json" : "xml"}`;
}
