import { PNG } from "pngjs";
import type { DemoFeed } from "../demo/content.js";
import { podcastRss, renderArticlePage, renderFeed } from "../demo/render.js";
import { renderTones } from "../demo/tones.js";
import { CATALOG_OUTLETS, CATALOG_SHOWS, type CatalogOutlet, type CatalogShow } from "./content.js";

/**
 * The catalogue's outlets and shows as real feeds on the service's own origin, under
 * `/demo/catalog/`, where the feed fetcher may reach them in process.
 */
export const CATALOG_BASE = "/demo/catalog";

export const outletFeedPath = (o: CatalogOutlet) => `${CATALOG_BASE}/feeds/${o.slug}.xml`;
export const outletSitePath = (o: CatalogOutlet) => `${CATALOG_BASE}/sites/${o.slug}/`;
export const showFeedPath = (s: CatalogShow) => `${CATALOG_BASE}/shows/${s.slug}.xml`;
export const artworkPath = (slug: string) => `${CATALOG_BASE}/art/${slug}.png`;

/** An outlet in the shape the demo library's feed and page writers take. */
function asDemoFeed(o: CatalogOutlet): DemoFeed {
  return {
    name: `catalog/sites/${o.slug}`,
    title: o.name,
    description: o.description,
    topics: o.tags,
    format: o.format,
    folder: null,
    language: o.language,
    articles: o.articles.map((art, i) => ({
      slug: String(i + 1),
      title: art.title,
      author: `${o.name} desk`,
      // A day and a half apart, starting a few hours ago, so a new subscriber sees recent items.
      hoursAgo: 3 + i * 36,
      html: `<p>${escapeHtml(art.text)}</p>`,
    })),
  };
}

const escapeHtml = (s: string) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

export function findOutlet(slug: string) {
  return CATALOG_OUTLETS.find((o) => o.slug === slug);
}

export function findShow(slug: string) {
  return CATALOG_SHOWS.find((s) => s.slug === slug);
}

export function renderOutletFeed(o: CatalogOutlet, origin: string) {
  return renderFeed(asDemoFeed(o), origin);
}

/** The outlet's home page: a short list of its articles and the link that advertises its feed. */
export function renderOutletSite(o: CatalogOutlet, origin: string): string {
  const type = o.format === "atom" ? "application/atom+xml" : "application/rss+xml";
  const items = o.articles.map((art, i) => `<li><a href="${origin}${outletSitePath(o)}${i + 1}">${escapeHtml(art.title)}</a></li>`).join("\n");
  return `<!doctype html><html lang="${o.language}"><head><meta charset="utf-8"><title>${escapeHtml(o.name)}</title>
<link rel="alternate" type="${type}" title="${escapeHtml(o.name)}" href="${origin}${outletFeedPath(o)}">
</head><body><h1>${escapeHtml(o.name)}</h1><p>${escapeHtml(o.description)}</p><ul>
${items}
</ul></body></html>`;
}

export function renderOutletArticle(o: CatalogOutlet, n: number, origin: string): string | null {
  const feed = asDemoFeed(o);
  const article = feed.articles[n - 1];
  return article ? renderArticlePage(feed, article, origin) : null;
}

/** Two to four tones per episode, different for every show, so each one sounds its own. */
function tonesFor(show: CatalogShow, n: number): number[] {
  const base = 220 + (hash(show.slug) % 220);
  return Array.from({ length: 2 + (n % 3) }, (_, i) => Math.round(base * (1 + i / 4) * 100) / 100);
}

const audio = new Map<string, Buffer>();

export function episodeAudio(show: CatalogShow, n: number): Buffer | null {
  if (n < 1 || n > show.episodes.length) return null;
  const key = `${show.slug}-${n}`;
  let wav = audio.get(key);
  if (!wav) {
    wav = renderTones(tonesFor(show, n));
    audio.set(key, wav);
  }
  return wav;
}

export const episodeAudioPath = (show: CatalogShow, n: number) => `${CATALOG_BASE}/audio/${show.slug}-${n}.wav`;

export function renderShowFeed(show: CatalogShow, origin: string): string {
  const count = show.episodes.length;
  const episodes = show.episodes.map((ep, i) => {
    // Newest first, numbered from the oldest.
    const n = count - i;
    const wav = episodeAudio(show, n) as Buffer;
    return {
      n,
      title: ep.title,
      hoursAgo: 5 + i * 96,
      notes: ep.notes,
      media: { url: `${origin}${episodeAudioPath(show, n)}`, bytes: wav.length, type: "audio/wav", seconds: Math.round((wav.length - 44) / 16000) },
    };
  });
  return podcastRss({ name: `catalog/shows/${show.slug}`, title: show.title, description: show.description, artist: show.artist }, origin, episodes, `${origin}${artworkPath(show.slug)}`);
}

function hash(text: string): number {
  let h = 2166136261;
  for (const ch of text) h = Math.imul(h ^ ch.codePointAt(0)!, 16777619) >>> 0;
  return h;
}

const artwork = new Map<string, Buffer>();

/** A square picture for an outlet's logo or a show's cover: a diagonal blend of two colours chosen by the name. */
export function catalogArtwork(slug: string): Buffer | null {
  if (!findOutlet(slug) && !findShow(slug)) return null;
  let png = artwork.get(slug);
  if (png) return png;
  const h = hash(slug);
  const from = [h & 0xff, (h >>> 8) & 0xff, (h >>> 16) & 0xff];
  const to = from.map((c, i) => 255 - ((c + 60 * (i + 1)) % 256));
  const size = 128;
  const image = new PNG({ width: size, height: size });
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const t = (x + y) / (2 * size);
      const i = (y * size + x) * 4;
      for (let c = 0; c < 3; c++) image.data[i + c] = Math.round(from[c] + (to[c] - from[c]) * t);
      image.data[i + 3] = 255;
    }
  }
  png = PNG.sync.write(image);
  artwork.set(slug, png);
  return png;
}
