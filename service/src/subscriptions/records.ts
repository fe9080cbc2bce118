import { sql } from "kysely";
import type { SubscriptionRecord } from "../../../contract/subscription-record.js";
import type { DB } from "../db/database.js";
import { bool } from "../lib/validate.js";

/** Unread items per feed of the user: of every feed, or only of `feedIds`. */
export async function unreadByFeed(db: DB, userId: string, feedIds?: string[]): Promise<Map<string, number>> {
  if (feedIds?.length === 0) return new Map();
  const rows = await db
    .selectFrom("feed_counts")
    .select(["feed_id", sql<number>`sum(unread)`.as("n")])
    .where("user_id", "=", userId)
    .$if(feedIds !== undefined, (q) => q.where("feed_id", "in", feedIds!))
    .groupBy("feed_id")
    .execute();
  return new Map(rows.map((r) => [r.feed_id, Number(r.n)]));
}

export function subscriptionQuery(db: DB, userId: string) {
  return db
    .selectFrom("subscriptions as s")
    .innerJoin("feeds as f", "f.id", "s.feed_id")
    .where("s.user_id", "=", userId)
    .select([
      "s.id",
      "s.feed_id",
      "s.title as custom_title",
      "s.folder_id",
      "s.is_pinned",
      "s.is_active",
      "s.notify_on_new",
      "s.playback_speed",
      "s.newsletter_address",
      "s.created_at",
      "f.title as feed_title",
      "f.website",
      "f.url as feed_url",
      "f.source_type",
      "f.last_update",
      "f.history_capped",
      "f.artist",
      "f.avatar_url",
      "f.description",
      "f.last_error",
      "f.error_count",
      "f.last_success_at",
      "f.next_check_at",
      "f.failing_since",
      "s.moved_from",
      "s.moved_at",
    ]);
}

type SubRow = Awaited<ReturnType<ReturnType<typeof subscriptionQuery>["execute"]>>[number];

export function toSubscription(r: SubRow, unread: Map<string, number>): SubscriptionRecord {
  return {
    id: r.id,
    feed_id: r.feed_id,
    title: r.custom_title ?? r.feed_title,
    website: r.website,
    feed_url: r.feed_url,
    source_type: r.source_type,
    unread_count: unread.get(r.feed_id) ?? 0,
    folder_id: r.folder_id,
    is_pinned: bool(r.is_pinned),
    is_active: bool(r.is_active),
    notify_on_new: bool(r.notify_on_new),
    last_update: r.last_update,
    newsletter_address: r.newsletter_address,
    playback_speed: r.playback_speed,
    history_capped: bool(r.history_capped),
    artist: r.artist,
    avatar_url: r.avatar_url,
    description: r.description,
    last_error: r.last_error,
    error_count: r.error_count,
    last_success_at: r.last_success_at,
    next_check_at: r.next_check_at,
    failing_since: r.failing_since,
    moved_from: r.moved_from,
    moved_at: r.moved_at,
    created_at: r.created_at,
  };
}

export async function listSubscriptions(db: DB, userId: string): Promise<SubscriptionRecord[]> {
  const [rows, unread] = await Promise.all([
    subscriptionQuery(db, userId).orderBy("s.created_at").execute(),
    unreadByFeed(db, userId),
  ]);
  return rows.map((r) => toSubscription(r, unread));
}

export async function getSubscription(db: DB, userId: string, id: string): Promise<SubscriptionRecord | null> {
  const row = await subscriptionQuery(db, userId).where("s.id", "=", id).executeTakeFirst();
  if (!row) return null;
  return toSubscription(row, await unreadByFeed(db, userId));
}
