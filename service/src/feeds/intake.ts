import type { DB } from "../db/database.js";
import { PoolBusy, TaskTimedOut } from "../lib/worker-pool.js";
import type { FeedWorkers } from "./feed-reading.js";
import type { FeedLink, ParsedFeed } from "./parse.js";
import type { FetchResult } from "./fetcher.js";
import type { PreparedItem } from "./feed-reading.js";
import { retentionCutoff } from "./retention.js";
import { announcedHub } from "./websub/announce.js";
import { headerHubLinks } from "./websub/link-header.js";

/**
 * Reading what a fetch brought, on the worker threads: a feed's document (parsed, at most
 * MAX_ITEMS_PER_FETCH items taken, only those new to the store, each with its search text and
 * summary made) or a web page's feed links.
 */

/**
 * A 5 MiB feed parses in a few seconds, several times that on a machine busy with other work; one
 * that takes this long is refused.
 */
const READ_LIMIT_MS = 30_000;

/** A fetched document that could not be read; its message is the one the feed's owner sees. */
export class FeedReadError extends Error {
  override name = "FeedReadError";
}

function readFailure(err: unknown, what: string): Error {
  if (err instanceof TaskTimedOut) return new FeedReadError(`The ${what} took too long to read`);
  if (err instanceof PoolBusy) return new FeedReadError("Too many feeds are being read right now. Try again shortly.");
  // What the parser threw ("does not appear to be a valid RSS/Atom feed", …) keeps its words.
  return new Error(err instanceof Error ? err.message : String(err));
}

const documentOf = (res: Pick<FetchResult, "bytes" | "contentType" | "url">) => ({ bytes: res.bytes, contentType: res.contentType, url: res.url });

/** Parses a fetched feed stored (or to be stored) under `feedUrl`; throws FeedReadError or the parser's error. */
export async function readFetchedFeed(
  { db, workers }: { db: DB; workers: FeedWorkers },
  feedUrl: string,
  res: Pick<FetchResult, "bytes" | "contentType" | "url" | "link">,
): Promise<ParsedFeed & { items: PreparedItem[] }> {
  const feed = await db.selectFrom("feeds").select(["id", "language"]).where("url", "=", feedUrl).executeTakeFirst();
  const known = feed ? (await db.selectFrom("items").select("guid").where("feed_id", "=", feed.id).execute()).map((r) => r.guid) : [];
  const keepAfter = feed ? await retentionCutoff(db, feed.id) : null;
  let parsed: ParsedFeed & { items: PreparedItem[] };
  try {
    parsed = await workers.run("readFeed", { ...documentOf(res), known, keepAfter, language: feed?.language ?? null }, { timeLimitMs: READ_LIMIT_MS });
  } catch (err) {
    throw readFailure(err, "feed");
  }
  return { ...parsed, websub: announcedHub(headerHubLinks(res.link, res.url), parsed.hubLinks, feedUrl) };
}

/** The feed links of a fetched web page. */
export async function readPageFeedLinks(workers: FeedWorkers, res: Pick<FetchResult, "bytes" | "contentType" | "url">): Promise<FeedLink[]> {
  try {
    return await workers.run("readFeedLinks", documentOf(res), { timeLimitMs: READ_LIMIT_MS });
  } catch (err) {
    throw readFailure(err, "page");
  }
}
