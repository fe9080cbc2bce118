import type { ItemEnclosure, ItemFeedRecord, ItemRecord, PlatformMetadata } from "../../../contract/item-record.js";
import type { DB } from "../db/database.js";
import { oneOf } from "../db/dialect.js";
import type { ItemRow, UserItemRow } from "../db/schema.js";
import { bool } from "../lib/validate.js";

/** An item row joined with one reader's state of it, what an item record is built from. */
export type JoinedItem = ItemRow & UserItemRow;

/** The per-user state columns that item records carry. */
export const USER_COLUMNS = [
  "ui.is_read",
  "ui.is_saved",
  "ui.saved_at",
  "ui.notes",
  "ui.prefers_full_content",
  "ui.playback_position",
  "ui.last_played_at",
] as const;

function parseMetadata(text: string | null): PlatformMetadata | null {
  return parseJson<PlatformMetadata>(text);
}

function parseJson<T>(text: string | null): T | null {
  if (!text) return null;
  try {
    return JSON.parse(text) as T;
  } catch {
    return null;
  }
}

/** What item records show beside the items themselves: each feed as the reader follows it, each item's tags and full text. */
export interface RecordContext {
  feedOf: Map<string, { feed_id: string; sub_id: string | null; custom_title: string | null; title: string; source_type: string; avatar_url: string | null; website: string | null }>;
  tagsOf: Map<string, { id: string; name: string }[]>;
  full: Map<string, string | null>;
}

type RecordOptions = { content?: boolean; global?: Set<string> };

/** Reads what the records of these items show beside them (see `itemRecord`). */
export async function recordContext(
  db: DB,
  userId: string,
  rows: Pick<JoinedItem, "id" | "feed_id" | "prefers_full_content">[],
  opts: RecordOptions = {},
): Promise<RecordContext> {
  const feedIds = [...new Set(rows.map((r) => r.feed_id))];
  const itemIds = rows.map((r) => r.id);
  const [subs, tags] = await Promise.all([
    db
      .selectFrom("feeds as f")
      .leftJoin("subscriptions as s", (j) => j.onRef("s.feed_id", "=", "f.id").on("s.user_id", "=", userId))
      .select(["f.id as feed_id", "s.id as sub_id", "s.title as custom_title", "f.title", "f.source_type", "f.avatar_url", "f.website"])
      .where(oneOf(db, "f.id", feedIds))
      .execute(),
    db
      .selectFrom("item_tags as it")
      .innerJoin("tags as t", "t.id", "it.tag_id")
      .select(["it.item_id", "t.id", "t.name"])
      .where("it.user_id", "=", userId)
      .where(oneOf(db, "it.item_id", itemIds))
      .execute(),
  ]);
  const feedOf = new Map(subs.map((s) => [s.feed_id, s]));
  // Items read in full show the text extracted from their page instead of the feed's.
  const wantsFull = opts.content ? rows.filter((r) => r.prefers_full_content === 1).map((r) => r.id) : [];
  const full = new Map(
    wantsFull.length
      ? (await db.selectFrom("full_contents").select(["item_id", "content"]).where("item_id", "in", wantsFull).execute()).map((f) => [f.item_id, f.content])
      : [],
  );
  const tagsOf = new Map<string, { id: string; name: string }[]>();
  for (const t of tags) {
    const list = tagsOf.get(t.item_id) ?? [];
    list.push({ id: t.id, name: t.name });
    tagsOf.set(t.item_id, list);
  }
  return { feedOf, tagsOf, full };
}

/** An item record as the screens read it: the item with its feed, tags and the reader's state. */
export function itemRecord(r: JoinedItem, { feedOf, tagsOf, full }: RecordContext, opts: RecordOptions = {}): ItemRecord {
  const f = feedOf.get(r.feed_id);
  const feed: ItemFeedRecord | null = f
    ? {
        id: f.sub_id ?? f.feed_id,
        feed_id: f.feed_id,
        title: f.custom_title ?? f.title,
        source_type: f.source_type,
        avatar_url: f.avatar_url,
        website: f.website,
      }
    : null;
  const rec: ItemRecord = {
    id: r.id,
    item_type: r.item_type as ItemRecord["item_type"],
    title: r.title,
    canonical_url: r.canonical_url,
    author: r.author,
    published_at: r.published_at,
    is_read: bool(r.is_read),
    is_saved: bool(r.is_saved),
    saved_at: r.saved_at,
    is_global: opts.global?.has(r.id) ?? false,
    subscription_id: f?.sub_id ?? null,
    feeds: feed ? [feed] : [],
    ai_summary: r.ai_summary,
    // Said plainly so the reader can: the summary quotes the article's own sentences.
    ai_summary_kind: r.ai_summary ? "extractive" : null,
    summary: r.summary,
    media_url: r.media_url,
    audio_url: r.audio_url,
    media_mime: r.media_mime,
    artwork_url: r.artwork_url,
    duration_seconds: r.duration_seconds,
    episode_number: r.episode_number,
    explicit: r.explicit === 1,
    playback_position: r.playback_position ?? 0,
    last_played_at: r.last_played_at,
    platform_metadata: parseMetadata(r.platform_metadata),
    prefers_full_content: bool(r.prefers_full_content),
    notes: r.notes,
    tags: tagsOf.get(r.id) ?? [],
    language: r.language,
  };
  // Rows read for story lists carry only the columns those show.
  if (r.enclosures !== undefined) rec.enclosures = parseJson<ItemEnclosure[]>(r.enclosures) ?? [];
  if (r.categories !== undefined) rec.categories = parseJson<string[]>(r.categories) ?? [];
  if (opts.content) rec.content = full.get(r.id) ?? r.content;
  return rec;
}

/** Item records as the screens read them: feed, tags and per-user state attached. */
export async function toItemRecords(db: DB, userId: string, rows: JoinedItem[], opts: RecordOptions = {}): Promise<ItemRecord[]> {
  if (rows.length === 0) return [];
  const context = await recordContext(db, userId, rows, opts);
  return rows.map((r) => itemRecord(r, context, opts));
}
