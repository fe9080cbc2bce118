import { sql } from "kysely";
import type { DB } from "../db/database.js";
import type { FolderRow } from "../db/schema.js";
import { bool } from "../lib/validate.js";

export interface SubscriptionRecord {
  id: string;
  feed_id: string;
  title: string;
  website: string | null;
  feed_url: string;
  source_type: string;
  unread_count: number;
  folder_id: string | null;
  is_pinned: boolean;
  is_active: boolean;
  notify_on_new: boolean;
  last_update: string | null;
  newsletter_address: string | null;
  playback_speed: number | null;
  history_capped: boolean;
  artist: string | null;
  avatar_url: string | null;
  description: string | null;
  /** Why the last refresh failed, in words; null while the feed works. */
  last_error: string | null;
  error_count: number;
  /** When a refresh last worked. */
  last_success_at: string | null;
  /** When the feed is next checked (later while it fails); null means at the next run. */
  next_check_at: string | null;
  /** Since when every refresh failed; null while it works. */
  failing_since: string | null;
  /** The address the feed had before it moved for good, and when it moved. */
  moved_from: string | null;
  moved_at: string | null;
  created_at: string;
}

export interface FolderRecord {
  id: string;
  name: string;
  parent_id: string | null;
  depth: number;
  is_pinned: boolean;
  unread_count: number;
  feed_count: number;
  created_at: string;
}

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

/**
 * Folder records with unread totals that include subfolders; podcasts never count towards a folder's
 * unread total because their "unread" means "unplayed".
 */
export function toFolders(folders: FolderRow[], subs: Pick<SubscriptionRecord, "folder_id" | "source_type" | "unread_count">[]): FolderRecord[] {
  const own = new Map<string, number>();
  const feedCount = new Map<string, number>();
  for (const s of subs) {
    if (!s.folder_id) continue;
    feedCount.set(s.folder_id, (feedCount.get(s.folder_id) ?? 0) + 1);
    if (s.source_type === "podcast") continue;
    own.set(s.folder_id, (own.get(s.folder_id) ?? 0) + s.unread_count);
  }
  const total = new Map(own);
  const byId = new Map(folders.map((f) => [f.id, f]));
  for (const f of [...folders].sort((a, b) => b.depth - a.depth)) {
    if (f.parent_id && byId.has(f.parent_id)) {
      total.set(f.parent_id, (total.get(f.parent_id) ?? 0) + (total.get(f.id) ?? 0));
    }
  }
  return folders.map((f) => ({
    id: f.id,
    name: f.name,
    parent_id: f.parent_id,
    depth: f.depth,
    is_pinned: bool(f.is_pinned),
    unread_count: total.get(f.id) ?? 0,
    feed_count: feedCount.get(f.id) ?? 0,
    created_at: f.created_at,
  }));
}

export async function listFolderRows(db: DB, userId: string): Promise<FolderRow[]> {
  return db.selectFrom("folders").selectAll().where("user_id", "=", userId).orderBy("name").execute();
}

/** The ids of a folder and all folders below it. */
export function folderSubtree(folders: Pick<FolderRow, "id" | "parent_id">[], rootIds: string[]): Set<string> {
  const out = new Set<string>(rootIds);
  let grew = true;
  while (grew) {
    grew = false;
    for (const f of folders) {
      if (f.parent_id && out.has(f.parent_id) && !out.has(f.id)) {
        out.add(f.id);
        grew = true;
      }
    }
  }
  return out;
}
