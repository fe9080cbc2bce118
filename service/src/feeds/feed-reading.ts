import type { TaskRunner } from "../lib/worker-pool.js";
import { bodySearchText } from "../db/full-text.js";
import { flattenDeepHtml } from "../text/html-depth.js";
import { extractiveSummary } from "../text/summarise.js";
import { findFeedLinks, parseFetchedFeed, type FeedLink, type ParsedFeed, type ParsedItem } from "./parse.js";
import { decodeDocument } from "../text/text.js";

/**
 * The CPU-heavy half of reading a feed, which runs on a worker thread: parsing the document,
 * choosing the items to take, and making each new item's search text and summary. Everything
 * here is pure, so the thread needs nothing but its input.
 */

/**
 * Items taken from one fetch of a feed. A feed lists its latest few dozen; a document of 100,000
 * items is an attack on the store, not a feed.
 */
export const MAX_ITEMS_PER_FETCH = 1000;

/** What an item's record keeps besides the feed's own fields, made from its text when stored. */
export interface ItemTexts {
  search_text: string | null;
  ai_summary: string | null;
}

/** A parsed item, with its texts when they were made off the event loop already. */
export type PreparedItem = ParsedItem & { texts?: ItemTexts };

export function itemTexts(item: Pick<ParsedItem, "item_type" | "content" | "summary">, language: string | null): ItemTexts {
  const content = item.content === null ? null : flattenDeepHtml(item.content);
  return {
    search_text: bodySearchText(content),
    ai_summary: item.item_type === "article" ? extractiveSummary(content ?? item.summary, language) : null,
  };
}

/**
 * The newest `max` items by date, in the order of the document; undated items count as newest
 * (they are stored as published when first seen), in document order among themselves.
 */
export function newestItems<T extends Pick<ParsedItem, "published_at">>(items: T[], max = MAX_ITEMS_PER_FETCH): T[] {
  if (items.length <= max) return items;
  const time = (item: T) => (item.published_at ? Date.parse(item.published_at) : Number.POSITIVE_INFINITY);
  const ranked = items.map((item, index) => ({ index, time: time(item) }));
  ranked.sort((a, b) => (a.time === b.time ? a.index - b.index : b.time - a.time));
  const chosen = new Set(ranked.slice(0, max).map((r) => r.index));
  return items.filter((_, index) => chosen.has(index));
}

/** A fetched document, as a worker thread receives it (a Buffer arrives as plain bytes). */
export interface FetchedDocument {
  bytes: Uint8Array;
  contentType: string;
  url: string;
}

export interface FeedDocument extends FetchedDocument {
  /** Guids the store holds for this feed already: they need no texts and are not stored again. */
  known: string[];
  /** Dated items at or before this time would be pruned as soon as stored (see feeds/retention.ts). */
  keepAfter: string | null;
  /** The stored feed's language, for items and feeds that name none. */
  language: string | null;
}

const asBuffer = (bytes: Uint8Array) => Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);

/** Parses a feed and answers it with only the items to store, each with its texts made. */
export function readFeedDocument(doc: FeedDocument): ParsedFeed & { items: PreparedItem[] } {
  const feed = parseFetchedFeed({ bytes: asBuffer(doc.bytes), contentType: doc.contentType, url: doc.url });
  const known = new Set(doc.known);
  const wanted = (i: ParsedItem) => !known.has(i.guid) && !(doc.keepAfter && i.published_at && i.published_at <= doc.keepAfter);
  const items = newestItems(feed.items)
    .filter(wanted)
    .map((i): PreparedItem => ({ ...i, texts: itemTexts(i, i.language ?? doc.language) }));
  return { ...feed, items };
}

/** The feeds an HTML page links to. */
export function readFeedLinks(doc: FetchedDocument): FeedLink[] {
  return findFeedLinks(decodeDocument(asBuffer(doc.bytes), doc.contentType), doc.url);
}

/** What feeds run on the service's worker threads. */
export const feedTasks = { readFeed: readFeedDocument, readFeedLinks };

/** The worker threads as feeds use them. */
export type FeedWorkers = TaskRunner<typeof feedTasks>;
