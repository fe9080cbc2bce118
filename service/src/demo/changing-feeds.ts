/**
 * Two demo feeds that change once a reader has them, so that a journey can watch the library
 * report a feed's health: "Short-Lived Notes" is gone (404) and "Relocating Journal" has moved for
 * good (301 to another address) as soon as they are asked again with the validators of their
 * first answer, which is what the refresher sends. Asked without them (subscribing), both answer
 * as ordinary feeds. Neither is in the demo library or the catalogue.
 */

export interface ChangingFeed {
  /** The file name under /demo/feeds/. */
  name: string;
  title: string;
  /** Where the feed lives once it has moved; absent for a feed that is gone. */
  movesTo?: string;
}

export const GONE_FEED: ChangingFeed = { name: "short-lived.xml", title: "Short-Lived Notes" };
export const MOVING_FEED: ChangingFeed = { name: "relocating.xml", title: "Relocating Journal", movesTo: "relocated.xml" };
/** The address the moving feed ends at, which always answers. */
const MOVED_FEED: ChangingFeed = { name: "relocated.xml", title: "Relocating Journal" };

const ETAG = '"changing-1"';

/** The moved feed's items keep the keys they had at the old address, as a real move does. */
const slug = (title: string) => title.toLowerCase().replace(/[^a-z0-9]+/g, "-");

export type ChangingAnswer =
  | { status: 200; headers: Record<string, string>; body: string }
  | { status: 301; headers: Record<string, string> }
  | { status: 404 };

/**
 * The answer of a changing feed's address, or null when `file` is none of them. `conditional` is
 * whether the request carried a validator (If-None-Match or If-Modified-Since).
 */
export function changingFeedAnswer(file: string, origin: string, conditional: boolean): ChangingAnswer | null {
  const feed = [GONE_FEED, MOVING_FEED, MOVED_FEED].find((f) => f.name === file);
  if (!feed) return null;
  if (conditional && feed === GONE_FEED) return { status: 404 };
  if (conditional && feed.movesTo) return { status: 301, headers: { location: `${origin}/demo/feeds/${feed.movesTo}` } };
  const body = `<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0"><channel><title>${feed.title}</title><link>${origin}/demo/</link><description>A demo feed whose address changes after the first visit.</description>
<item><title>${feed.title}: the only post</title><guid isPermaLink="false">${slug(feed.title)}-1</guid><pubDate>${new Date(Date.UTC(2026, 0, 5, 9)).toUTCString()}</pubDate><description>Written for the demo.</description></item>
</channel></rss>`;
  return { status: 200, headers: { "content-type": "application/rss+xml; charset=utf-8", etag: ETAG, "cache-control": "no-cache" }, body };
}
