import type { DB } from "../db/database.js";
import type { EventHub } from "../events/hub.js";
import type { FeedWorkers } from "./feed-reading.js";
import { FetchError, type FeedFetcher, type FetchResult } from "./fetcher.js";
import type { PreparedItem } from "./feed-reading.js";
import { FeedReadError, readFetchedFeed, readPageFeedLinks } from "./intake.js";
import { storeFetchedFeed } from "./library.js";
import { tellStored } from "./new-items.js";
import type { ParsedFeed } from "./parse.js";
import { pruneFeed } from "./retention.js";

/** What discovery reads and writes with. */
export interface DiscoveryDeps {
  db: DB;
  fetcher: FeedFetcher;
  workers: FeedWorkers;
  hub: EventHub;
}

export interface Candidate {
  url: string;
  title: string | null;
  source_type: string | null;
}

export interface DiscoveryResult {
  status: "subscribed" | "existing" | "moved" | "pending" | "failed";
  message: string;
  feeds: Candidate[];
  subscription_id?: string;
}

/** Accepts what people paste: a bare host gets https:// in front. */
export function normaliseAddress(input: string): string {
  const t = input.trim();
  return /^[a-z][a-z0-9+.-]*:\/\//i.test(t) ? t : `https://${t}`;
}

/**
 * Subscribe by address: the address may be a feed, or a page that advertises feeds. One feed is
 * subscribed at once; several are offered as candidates.
 */
export async function discover(
  deps: DiscoveryDeps,
  userId: string,
  input: string,
  folderId: string | null,
  opts: { feedOnly?: boolean; quiet?: boolean } = {},
): Promise<DiscoveryResult> {
  const address = normaliseAddress(input);
  const result = await discoverInner(deps, userId, address, folderId, opts.feedOnly ?? false, opts.quiet ?? false);
  const { hub } = deps;
  if (result.status === "failed" && !opts.quiet) {
    const noFeeds = result.message === NO_FEEDS;
    hub.publish(userId, noFeeds ? "discovery_no_feeds" : "discovery_subscription_failed", { message: result.message, feed_url: address });
  }
  return result;
}

const NO_FEEDS = "No feeds found at this URL";

async function discoverInner(
  deps: DiscoveryDeps,
  userId: string,
  address: string,
  folderId: string | null,
  feedOnly: boolean,
  quiet: boolean,
): Promise<DiscoveryResult> {
  const fetched = await fetchFeed(deps, address);
  if (fetched.kind === "failed") return failed(fetched.message);
  if (fetched.kind === "feed") return subscribeParsed(deps, userId, fetched, folderId, quiet);
  const { res } = fetched;
  if (feedOnly) return failed(NOT_A_FEED);
  let links;
  try {
    links = await readPageFeedLinks(deps.workers, res);
  } catch (err) {
    if (err instanceof FeedReadError) return failed(err.message);
    throw err;
  }
  if (links.length === 0) return failed(NO_FEEDS);
  if (links.length === 1) return discoverInner(deps, userId, links[0].url, folderId, true, quiet);
  return {
    status: "pending",
    message: `Found ${links.length} feeds. Choose one to subscribe.`,
    feeds: links.map((l) => ({ url: l.url, title: l.title, source_type: null })),
  };
}

/** What an address answered when a feed was expected there. */
export type FetchedFeed =
  | { kind: "feed"; url: string; parsed: ParsedFeed & { items: PreparedItem[] }; validators: { etag: string | null; last_modified: string | null } }
  | { kind: "not_a_feed"; res: FetchResult }
  | { kind: "failed"; message: string };

export const NOT_A_FEED = "does not appear to be a valid RSS/Atom feed";

/**
 * Fetches and parses an address expected to be a feed; the failure message is the one users see.
 * The items answered are those new to the store (see feeds/intake.ts).
 */
export async function fetchFeed(deps: { db: DB; fetcher: FeedFetcher; workers: FeedWorkers }, address: string): Promise<FetchedFeed> {
  let res;
  try {
    res = await deps.fetcher.fetch(address);
  } catch (err) {
    return { kind: "failed", message: err instanceof FetchError ? err.message : "Failed to fetch the address" };
  }
  if (res.status >= 400) return { kind: "failed", message: `Client error '${res.status}' for url '${address}' (status ${res.status})` };
  try {
    // Stored under the address the feed was finally served from, so the http and https forms, or
    // an old address that now redirects, all come to the one feed.
    const parsed = await readFetchedFeed(deps, res.url, res);
    return { kind: "feed", url: res.url, parsed, validators: { etag: res.etag, last_modified: res.lastModified } };
  } catch (err) {
    if (err instanceof FeedReadError) return { kind: "failed", message: err.message };
    if (!(err instanceof Error) || !err.message.includes("valid RSS/Atom")) throw err;
    return { kind: "not_a_feed", res };
  }
}

async function subscribeParsed(
  deps: { db: DB; hub: EventHub },
  userId: string,
  { url, parsed, validators }: Extract<FetchedFeed, { kind: "feed" }>,
  folderId: string | null,
  quiet: boolean,
): Promise<DiscoveryResult> {
  const { db } = deps;
  // Bulk imports report through their own events, not one toast per feed.
  const hub = quiet ? { publish() {} } : deps.hub;
  const stored = await db.transaction().execute((tx) => storeFetchedFeed(tx as unknown as DB, userId, url, parsed, validators, folderId));
  await tellStored(db, stored.fresh);
  if (stored.fresh.length > 0) await pruneFeed(db, stored.feed.id);
  const { feed, subscription } = stored;
  const candidate = { url, title: feed.title, source_type: feed.source_type };
  if (stored.created) {
    hub.publish(userId, "discovery_subscription_success", { feed_title: feed.title, feed_url: url, subscription_id: subscription.id });
    return { status: "subscribed", message: `Subscribed to ${feed.title}`, feeds: [candidate], subscription_id: subscription.id };
  }
  if (stored.moved) {
    hub.publish(userId, "discovery_already_subscribed", { action: "moved", feed_title: feed.title, feed_url: url });
    return { status: "moved", message: `${feed.title} moved to folder`, feeds: [candidate], subscription_id: subscription.id };
  }
  hub.publish(userId, "discovery_already_subscribed", { action: "existing", feed_title: feed.title, feed_url: url });
  return { status: "existing", message: `Already subscribed to ${feed.title}`, feeds: [candidate], subscription_id: subscription.id };
}

function failed(message: string): DiscoveryResult {
  return { status: "failed", message, feeds: [] };
}
