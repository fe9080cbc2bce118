import { DEMO_FEEDS, DEMO_SHOWS } from "../demo/content.js";
import { demoImageUrl, feedPath, showFeedPath as demoShowFeedPath } from "../demo/render.js";
import { CATALOG_OUTLETS, CATALOG_SHOWS, CATALOG_TOPICS } from "./content.js";
import { artworkPath, outletFeedPath, outletSitePath, showFeedPath } from "./feeds.js";

export interface OutletEntry {
  type: "outlet";
  id: string;
  slug: string;
  name: string;
  domain: string;
  description: string;
  feed_url: string;
  site_url: string;
  logo_url: string | null;
  tags: string[];
  language: string;
}

export interface PodcastEntry {
  type: "podcast";
  id: string;
  title: string;
  artist: string;
  description: string;
  feed_url: string;
  artwork_url: string;
  tags: string[];
  language: string;
}

export type CatalogEntry = OutletEntry | PodcastEntry;

/** Every entry of the catalogue with the service's origin filled in: its own outlets and shows, then the demo library's. */
export function catalogEntries(origin: string): { outlets: OutletEntry[]; podcasts: PodcastEntry[] } {
  const domain = new URL(origin).host;
  const outlets: OutletEntry[] = [
    ...CATALOG_OUTLETS.map((o) => ({
      type: "outlet" as const,
      id: o.slug,
      slug: o.slug,
      name: o.name,
      // An invented outlet's own name for itself; its logo comes from the service (logo_url).
      domain: `${o.slug}.example`,
      description: o.description,
      feed_url: `${origin}${outletFeedPath(o)}`,
      site_url: `${origin}${outletSitePath(o)}`,
      logo_url: `${origin}${artworkPath(o.slug)}`,
      tags: o.tags,
      language: o.language,
    })),
    ...DEMO_FEEDS.filter((f) => !f.website).map((f) => ({
      type: "outlet" as const,
      id: f.name,
      slug: f.name,
      name: f.title,
      domain,
      description: f.description,
      feed_url: `${origin}${feedPath(f)}`,
      site_url: `${origin}/demo/${f.name}/`,
      logo_url: f.avatar ? demoImageUrl(origin, f.avatar) : null,
      tags: f.topics,
      language: f.language ?? "en",
    })),
  ];
  const podcasts: PodcastEntry[] = [
    ...CATALOG_SHOWS.map((s) => ({
      type: "podcast" as const,
      id: s.slug,
      title: s.title,
      artist: s.artist,
      description: s.description,
      feed_url: `${origin}${showFeedPath(s)}`,
      artwork_url: `${origin}${artworkPath(s.slug)}`,
      tags: s.tags,
      language: s.language,
    })),
    ...DEMO_SHOWS.map((show) => ({
      type: "podcast" as const,
      id: show.name,
      title: show.title,
      artist: show.artist,
      description: show.description,
      feed_url: `${origin}${demoShowFeedPath(show)}`,
      artwork_url: demoImageUrl(origin, show.cover),
      tags: show.topics,
      language: "en",
    })),
  ];
  return { outlets, podcasts };
}

export const catalogTags = () => Object.entries(CATALOG_TOPICS).map(([slug, name]) => ({ slug, name }));

export interface CatalogQuery {
  q: string;
  tag?: string;
  language?: string;
}

const entryName = (e: CatalogEntry) => (e.type === "outlet" ? e.name : e.title);

/**
 * Entries matching the words (every word somewhere in the name, artist, description or topic
 * names), the topic and the language. Outlets come before podcasts; within each, entries whose
 * name holds the words come before those matched only by their description.
 */
export function searchCatalog(entries: { outlets: OutletEntry[]; podcasts: PodcastEntry[] }, query: CatalogQuery): CatalogEntry[] {
  const words = query.q.toLocaleLowerCase("en-US").split(/\s+/).filter(Boolean);
  const rank = (e: CatalogEntry): number => {
    if ((query.tag && !e.tags.includes(query.tag)) || (query.language && e.language !== query.language)) return -1;
    if (words.length === 0) return 0;
    const name = `${entryName(e)} ${e.type === "podcast" ? e.artist : ""}`.toLocaleLowerCase("en-US");
    if (words.every((w) => name.includes(w))) return 0;
    const all = `${name} ${e.description} ${e.tags.map((t) => CATALOG_TOPICS[t] ?? t).join(" ")}`.toLocaleLowerCase("en-US");
    return words.every((w) => all.includes(w)) ? 1 : -1;
  };
  const ranked = (list: CatalogEntry[]) =>
    list
      .map((e, i) => ({ e, r: rank(e), i }))
      .filter((x) => x.r >= 0)
      .sort((x, y) => x.r - y.r || x.i - y.i)
      .map((x) => x.e);
  return [...ranked(entries.outlets), ...ranked(entries.podcasts)];
}
