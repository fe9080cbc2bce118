import type { DB } from "../db/database.js";
import type { ItemRow } from "../db/schema.js";
import { FetchError, type FeedFetcher } from "../feeds/fetcher.js";
import { ApiError } from "../lib/errors.js";
import { nowIso } from "../lib/validate.js";
import { PoolBusy, TaskTimedOut } from "../lib/worker-pool.js";
import type { ReadingWorkers } from "./worker-tasks.js";
import type { FullContent } from "./article-page.js";

export type { FullContent } from "./article-page.js";

/**
 * The full text of an article, extracted from its page when the feed carries only an excerpt.
 * The page is fetched through the service's vetted fetcher (no private addresses), the article
 * is picked out of the page's furniture with Readability on a worker thread, and the result is
 * kept per item so the page is fetched once.
 */

/**
 * An ordinary page takes Readability well under a second, a 5 MiB one a few seconds (more on a
 * busy machine); one that takes this long is refused.
 */
const EXTRACTION_LIMIT_MS = 30_000;

export async function cachedFullContent(db: DB, itemId: string): Promise<FullContent | null> {
  const row = await db.selectFrom("full_contents").select(["title", "content"]).where("item_id", "=", itemId).executeTakeFirst();
  return row ?? null;
}

const unavailable = (detail: string) => new ApiError(502, "FULL_CONTENT_UNAVAILABLE", "Could not load the full article", detail);

function extractionFailure(err: unknown): ApiError {
  if (err instanceof TaskTimedOut) return unavailable("The article page took too long to read");
  if (err instanceof PoolBusy) return unavailable("Too many pages are being read right now. Try again shortly.");
  return unavailable("The article page could not be read");
}

/** The item's full content, from the cache or fetched and extracted now; throws ApiError when it cannot be had. */
export async function loadFullContent(
  { db, fetcher, workers }: { db: DB; fetcher: FeedFetcher; workers: ReadingWorkers },
  item: Pick<ItemRow, "id" | "canonical_url">,
): Promise<FullContent> {
  const cached = await cachedFullContent(db, item.id);
  if (cached) return cached;
  if (!item.canonical_url) throw new ApiError(422, "NO_ARTICLE_PAGE", "This item has no article page to load");
  let res;
  try {
    res = await fetcher.fetch(item.canonical_url);
  } catch (err) {
    throw unavailable(err instanceof FetchError ? err.message : "The article page could not be fetched");
  }
  if (res.status >= 400) throw unavailable(`The article page answered ${res.status}`);
  if (!/html/i.test(res.contentType)) throw new ApiError(422, "NOT_AN_ARTICLE_PAGE", "The article's address is not a web page");
  const page = { bytes: res.bytes, contentType: res.contentType, url: res.url };
  const full = await workers.run("extractArticle", page, { timeLimitMs: EXTRACTION_LIMIT_MS }).catch((err: unknown) => {
    throw extractionFailure(err);
  });
  if (!full) throw new ApiError(422, "NO_ARTICLE_TEXT", "No article text was found on its page");
  await db
    .insertInto("full_contents")
    .values({ item_id: item.id, title: full.title, content: full.content, fetched_at: nowIso() })
    .onConflict((oc) => oc.column("item_id").doUpdateSet({ title: full.title, content: full.content, fetched_at: nowIso() }))
    .execute();
  return full;
}
