import { type DemoArticle, DEMO_FEEDS, DEMO_SHOWS, type DemoFeed, type DemoShow } from "./content.js";
import { MEDIA_TYPES, mediaFileName, mediaInfo } from "./media.js";

/** Demo dates hang off the start of the current hour so the library always looks recent. */
function dateFor(hoursAgo: number, now = Date.now()) {
  const hour = Math.floor(now / 3600_000) * 3600_000;
  return new Date(hour - hoursAgo * 3600_000);
}

const esc = (s: string) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

/** The demo HTML with the service's own origin filled in. */
export const withOrigin = (html: string, origin: string) => html.replaceAll("{origin}", origin);
export const demoImageUrl = (origin: string, name: string) => `${origin}/demo/images/${name}.png`;

export function renderFeed(feed: DemoFeed, origin: string): { type: string; body: string } {
  const site = `${origin}/demo/${feed.name}/`;
  const website = feed.website ?? site;
  const language = feed.language ?? "en";
  const linkOf = (a: DemoArticle) => a.link ?? `${site}${a.slug}`;
  const icon = feed.avatar ? demoImageUrl(origin, feed.avatar) : null;
  if (feed.format === "atom") {
    const entries = feed.articles
      .map(
        (a) => `  <entry>
    <title type="html">${esc(a.title)}</title>
    <id>${site}${a.slug}</id>
    <link href="${esc(linkOf(a))}"/>${a.image ? `\n    <link rel="enclosure" type="image/png" href="${demoImageUrl(origin, a.image)}"/>` : ""}
    <updated>${dateFor(a.hoursAgo).toISOString()}</updated>
    <author><name>${esc(a.author)}</name></author>
    <content type="html">${esc(withOrigin(a.html, origin))}</content>
  </entry>`,
      )
      .join("\n");
    return {
      type: "application/atom+xml; charset=utf-8",
      body: `<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xml:lang="${language}">
  <title>${esc(feed.title)}</title>
  <subtitle>${esc(feed.description)}</subtitle>
  <id>${site}</id>
  <link href="${esc(website)}"/>${icon ? `\n  <icon>${icon}</icon>` : ""}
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
        home_page_url: website,
        feed_url: `${origin}/demo/feeds/${feed.name}.json`,
        language,
        ...(icon ? { icon } : {}),
        items: feed.articles.map((a) => ({
          id: `${site}${a.slug}`,
          url: linkOf(a),
          title: a.title,
          content_html: withOrigin(a.html, origin),
          ...(a.image ? { image: demoImageUrl(origin, a.image) } : {}),
          date_published: dateFor(a.hoursAgo).toISOString(),
          authors: [{ name: a.author }],
        })),
      }),
    };
  }
  const items = feed.articles
    .map(
      (a) => `    <item>${a.title ? `\n      <title>${esc(a.title)}</title>` : ""}
      <link>${esc(linkOf(a))}</link>
      <guid isPermaLink="true">${site}${a.slug}</guid>
      <pubDate>${dateFor(a.hoursAgo).toUTCString()}</pubDate>
      <dc:creator>${esc(a.author)}</dc:creator>
      <description>${esc(withOrigin(a.html, origin))}</description>${a.image ? `\n      <media:content url="${demoImageUrl(origin, a.image)}" medium="image" type="image/png"/>` : ""}
    </item>`,
    )
    .join("\n");
  return {
    type: "application/rss+xml; charset=utf-8",
    body: `<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:media="http://search.yahoo.com/mrss/">
  <channel>
    <title>${esc(feed.title)}</title>
    <link>${esc(website)}</link>
    <description>${esc(feed.description)}</description>
    <language>${language}</language>${icon ? `\n    <image><url>${icon}</url><title>${esc(feed.title)}</title><link>${esc(website)}</link></image>` : ""}
${items}
  </channel>
</rss>`,
  };
}

/**
 * An article's page on the demo site: the article inside the usual page furniture, with one
 * paragraph more than the feed carries, so that switching to the full content shows a difference.
 */
export function renderArticlePage(feed: DemoFeed, a: DemoArticle, origin: string): string {
  const title = a.title || feed.title;
  return `<!doctype html><html lang="${feed.language ?? "en"}"><head><meta charset="utf-8"><title>${esc(title)}</title>
<meta property="og:title" content="${esc(title)}"><meta property="og:site_name" content="${esc(feed.title)}">${a.image ? `\n<meta property="og:image" content="${demoImageUrl(origin, a.image)}">` : ""}</head>
<body><nav><a href="${origin}/demo/">Tarvine demo feeds</a> · <a href="${origin}/demo/${feed.name}/">${esc(feed.title)}</a></nav>
<article><h1>${esc(title)}</h1><p class="byline">By ${esc(a.author)}</p>
${withOrigin(a.html, origin)}
<p>${FULL_ONLY}</p>
</article>
<footer><p>Written for the Tarvine demo library and served by the reference service.</p></footer></body></html>`;
}

/** The paragraph only an article's page has (not its feed entry). */
export const FULL_ONLY = "This paragraph is on the article's own page only: the feed does not carry it, so seeing it means the full content was loaded.";

export interface PodcastEpisodeEntry {
  n: number;
  title: string;
  hoursAgo: number;
  notes: string;
  media: { url: string; bytes: number; type: string; seconds: number };
}

/** A podcast's RSS document: the channel with its author and artwork, and one item per episode. */
export function podcastRss(show: { name: string; title: string; description: string; artist: string }, origin: string, episodes: PodcastEpisodeEntry[], cover: string | null = null): string {
  const site = `${origin}/demo/${show.name}/`;
  const artwork = cover ? `\n    <itunes:image href="${cover}"/>\n    <image><url>${cover}</url><title>${esc(show.title)}</title><link>${site}</link></image>` : "";
  const items = episodes.map(
    (e) => `    <item>
      <title>${esc(e.title)}</title>
      <guid isPermaLink="false">${show.name}-${e.n}</guid>
      <link>${site}${e.n}</link>
      <pubDate>${dateFor(e.hoursAgo).toUTCString()}</pubDate>
      <description>${esc(e.notes)}</description>
      <enclosure url="${e.media.url}" length="${e.media.bytes}" type="${e.media.type}"/>
      <itunes:duration>${e.media.seconds}</itunes:duration>
      <itunes:episode>${e.n}</itunes:episode>${cover ? `\n      <itunes:image href="${cover}"/>` : ""}
    </item>`,
  );
  return `<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd">
  <channel>
    <title>${esc(show.title)}</title>
    <link>${site}</link>
    <description>${esc(show.description)}</description>
    <language>en</language>
    <itunes:author>${esc(show.artist)}</itunes:author>${artwork}
${items.join("\n")}
  </channel>
</rss>`;
}

/**
 * A show's RSS feed, with its artwork and show notes. Only episodes whose media have been made
 * are listed: the others appear once they exist.
 */
export function renderShow(show: DemoShow, origin: string, dataDir: string): string {
  const episodes = show.episodes.flatMap((e): PodcastEpisodeEntry[] => {
    const info = mediaInfo(dataDir, show, e);
    return info ? [{ ...e, media: { url: `${origin}/demo/media/${mediaFileName(show, e)}`, bytes: info.bytes, type: MEDIA_TYPES[e.format], seconds: info.seconds } }] : [];
  });
  return podcastRss(show, origin, episodes, demoImageUrl(origin, show.cover));
}

export const showFeedPath = (show: DemoShow) => `/demo/feeds/${show.name}.xml`;

export function demoIndexHtml(origin: string) {
  const links = [
    ...DEMO_FEEDS.map((f) => {
      const type = f.format === "atom" ? "application/atom+xml" : f.format === "json" ? "application/feed+json" : "application/rss+xml";
      return `<link rel="alternate" type="${type}" title="${esc(f.title)}" href="${origin}/demo/feeds/${f.name}.${f.format === "json" ? "json" : "xml"}">`;
    }),
    ...DEMO_SHOWS.map((show) => `<link rel="alternate" type="application/rss+xml" title="${esc(show.title)}" href="${origin}${showFeedPath(show)}">`),
  ];
  return `<!doctype html><html><head><meta charset="utf-8"><title>Tarvine demo feeds</title>
${links.join("\n")}
</head><body><h1>Tarvine demo feeds</h1><ul>
${[...DEMO_FEEDS.map((f) => f.title), ...DEMO_SHOWS.map((show) => show.title)].map((t) => `<li>${esc(t)}</li>`).join("\n")}
</ul></body></html>`;
}

export function feedPath(f: DemoFeed) {
  return `/demo/feeds/${f.name}.${f.format === "json" ? "json" : "xml"}`;
}
