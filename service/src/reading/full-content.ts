import { Readability } from "@mozilla/readability";
import { parseHTML } from "linkedom";
import type { DB } from "../db/database.js";
import type { ItemRow } from "../db/schema.js";
import { FetchError, type FeedFetcher } from "../feeds/fetcher.js";
import { decodeDocument } from "../feeds/text.js";
import { ApiError } from "../lib/errors.js";
import { nowIso } from "../lib/validate.js";

/**
 * The full text of an article, extracted from its page when the feed carries only an excerpt.
 * The page is fetched through the service's vetted fetcher (no private addresses), the article
 * is picked out of the page's furniture with Readability, and the result is kept per item so the
 * page is fetched once.
 */
export interface FullContent {
  title: string | null;
  content: string;
}

/** Picks the article out of a page; relative links and images are made absolute against its address. */
export function extractArticle(html: string, url: string): FullContent | null {
  const { document } = parseHTML(html);
  // The page's own <base> could point links anywhere; the address it was fetched from decides.
  for (const base of document.querySelectorAll("base")) base.remove();
  const base = document.createElement("base");
  base.setAttribute("href", url);
  document.head?.appendChild(base);
  const article = new Readability(document as unknown as Document).parse();
  const content = article?.content?.trim();
  if (!article || !content || !article.textContent?.trim()) return null;
  return { title: article.title?.trim() || null, content };
}

export async function cachedFullContent(db: DB, itemId: string): Promise<FullContent | null> {
  const row = await db.selectFrom("full_contents").select(["title", "content"]).where("item_id", "=", itemId).executeTakeFirst();
  return row ?? null;
}

const unavailable = (detail: string) => new ApiError(502, "FULL_CONTENT_UNAVAILABLE", "Could not load the full article", detail);

/** The item's full content, from the cache or fetched and extracted now; throws ApiError when it cannot be had. */
export async function loadFullContent(db: DB, fetcher: FeedFetcher, item: Pick<ItemRow, "id" | "canonical_url">): Promise<FullContent> {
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
  const full = extractArticle(decodeDocument(res.bytes, res.contentType), res.url);
  if (!full) throw new ApiError(422, "NO_ARTICLE_TEXT", "No article text was found on its page");
  await db
    .insertInto("full_contents")
    .values({ item_id: item.id, title: full.title, content: full.content, fetched_at: nowIso() })
    .onConflict((oc) => oc.column("item_id").doUpdateSet({ title: full.title, content: full.content, fetched_at: nowIso() }))
    .execute();
  return full;
}
