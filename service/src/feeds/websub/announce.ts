/**
 * Where a feed says its updates are pushed from: the hub's address and the topic (the feed's own
 * address as the hub knows it). Pure, so the feed's document can be read for it on a worker thread.
 */

/** The hub and self links of one source: the document or the answer's `Link` header. */
export interface HubLinks {
  hub: string | null;
  self: string | null;
}

/** A hub to subscribe at, and the topic to subscribe to there. */
export interface AnnouncedHub {
  hub: string;
  topic: string;
}

export const NONE: HubLinks = { hub: null, self: null };

/** An absolute http(s) address, or null: a hub elsewhere (mailto:, a relative nothing) is no hub. */
function httpAddress(href: unknown, base: string): string | null {
  if (typeof href !== "string" || !href.trim() || !URL.canParse(href.trim(), base)) return null;
  const url = new URL(href.trim(), base);
  return url.protocol === "http:" || url.protocol === "https:" ? url.toString() : null;
}

/** The first hub and self link of a list of `{rel, href}`; a rel may name several relations. */
export function fromLinks(links: { rel?: unknown; href?: unknown }[], base: string): HubLinks {
  const first = (relation: string) => {
    for (const l of links) {
      const rels = typeof l?.rel === "string" ? l.rel.toLowerCase().split(/\s+/) : [];
      const href = rels.includes(relation) ? httpAddress(l.href, base) : null;
      if (href) return href;
    }
    return null;
  };
  return { hub: first("hub"), self: first("self") };
}

/**
 * The hub and self links a parsed document carries: Atom `<link>`, an RSS channel's `atom:link`,
 * or a JSON Feed's `hubs` and `feed_url`. `feed` is the feed library's reading of the document.
 */
export function documentHubLinks(format: string, feed: any, base: string): HubLinks {
  if (format === "atom") return fromLinks(feed?.links ?? [], base);
  if (format === "rss" || format === "rdf") return fromLinks(feed?.atom?.links ?? [], base);
  if (format === "json") {
    const hubs: any[] = Array.isArray(feed?.hubs) ? feed.hubs : [];
    const hub = hubs.filter((h) => typeof h?.type === "string" && h.type.toLowerCase() === "websub").map((h) => httpAddress(h.url, base)).find(Boolean);
    return { hub: hub ?? null, self: httpAddress(feed?.feed_url, base) };
  }
  return NONE;
}

/**
 * The hub a fetched feed announces, or null. The answer's headers come before the document (a
 * publisher may name a hub for a document it cannot edit); without a self link the topic is the
 * address the feed was fetched at.
 */
export function announcedHub(header: HubLinks, document: HubLinks | undefined, feedUrl: string): AnnouncedHub | null {
  const hub = header.hub ?? document?.hub ?? null;
  if (!hub) return null;
  return { hub, topic: header.self ?? document?.self ?? feedUrl };
}
