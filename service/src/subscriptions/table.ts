import { sql } from "kysely";
import type { DB } from "../db/database.js";
import { offsetPage } from "../lib/paging.js";
import { subscriptionQuery, toSubscription, unreadByFeed } from "./records.js";
import { matchesSourceType } from "./source-type.js";

export interface TableQuery {
  /** Text the title, website, artist or newsletter address contains, ignoring case. */
  q?: string;
  sourceType?: string;
  /** Only feeds whose last refresh failed. */
  failing?: boolean;
  limit: number;
  offset: number;
}

/** The order of the table: by title as people read it, as String.prototype.localeCompare sorts. */
const byTitle = new Intl.Collator();

/**
 * One page of the user's subscriptions, the failing ones first (they are what needs the reader's
 * attention) and then by title, and how many match. Only the few columns the
 * filter and the order need are read for the whole library; the full records, with their unread
 * counts, only for the page.
 */
export async function subscriptionTable(db: DB, userId: string, { q, sourceType, failing, limit, offset }: TableQuery) {
  const rows = await db
    .selectFrom("subscriptions as s")
    .innerJoin("feeds as f", "f.id", "s.feed_id")
    .select(["s.id", sql<string>`coalesce(s.title, f.title)`.as("title"), "f.website", "f.artist", "s.newsletter_address", "f.source_type", "f.error_count"])
    .where("s.user_id", "=", userId)
    .orderBy("s.created_at")
    .execute();
  const needle = q?.toLowerCase();
  const matching = rows
    .filter((r) => matchesSourceType(r, sourceType) && (!failing || r.error_count > 0))
    .filter((r) => !needle || [r.title, r.website, r.artist, r.newsletter_address].some((h) => h?.toLowerCase().includes(needle)))
    .sort((a, b) => Number(b.error_count > 0) - Number(a.error_count > 0) || byTitle.compare(a.title, b.title));
  const ids = matching.slice(offset, offset + limit).map((r) => r.id);
  const full = ids.length ? await subscriptionQuery(db, userId).where("s.id", "in", ids).execute() : [];
  const unread = await unreadByFeed(db, userId, full.map((r) => r.feed_id));
  const byId = new Map(full.map((r) => [r.id, toSubscription(r, unread)]));
  // A subscription removed between the two reads is left out of the page.
  const data = ids.flatMap((id) => byId.get(id) ?? []);
  return offsetPage(data, matching.length, limit, offset);
}
