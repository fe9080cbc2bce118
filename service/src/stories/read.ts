import type { DB } from "../db/database.js";
import type { UserItemRow } from "../db/schema.js";
import { selectWide } from "../db/dialect.js";
import { type JoinedItem, toItemRecords, USER_COLUMNS } from "../reading/items.js";
import { articleCounts, cosine } from "./cluster.js";
import { type StoryItemColumns, storyItemColumns } from "./item-columns.js";
import { STORY_WINDOW_HOURS } from "./store.js";

/**
 * A reader's stories: the stored stories as far as the reader's own articles of the story window
 * show them. Only the reader's articles count — for the order, the sources and the label — so a
 * story never shows (or is named after) an article of a feed the reader does not follow.
 */

const hoursAgo = (hours: number, now: number) => new Date(now - hours * 3600_000).toISOString();

/** The reader's articles of the story window that belong to a story (only articles ever do). */
function storyArticles(db: DB, userId: string, now: number) {
  return db
    .selectFrom("user_items as ui")
    .innerJoin("story_items as si", "si.item_id", "ui.item_id")
    .where("ui.user_id", "=", userId)
    .where("ui.published_at", ">=", hoursAgo(STORY_WINDOW_HOURS, now));
}

/** A story is named after one of its newest articles; comparing every pair of a long story is not worth it. */
const LABEL_CANDIDATES = 8;

/**
 * Labels already chosen, by the candidates they were chosen from (ids and words). The list is asked
 * for again and again while its stories stay the same, and reading the candidates' words is most
 * of a label's cost. The oldest choice is forgotten first.
 */
const chosenLabels = new Map<string, string>();
const LABELS_KEPT = 2000;

/**
 * The story an article is named after: the one most like the story's other articles (the
 * newest on a tie, as it leads).
 */
function labelOf(all: JoinedItem[]): string {
  const items = all.slice(0, LABEL_CANDIDATES);
  if (items.length <= 2) return items[0].title;
  const key = items.map((i) => `${i.id}\u0000${i.title}\u0000${i.summary ?? ""}`).join("\u0001");
  const known = chosenLabels.get(key);
  if (known !== undefined) return known;
  const label = mostTypical(items);
  if (chosenLabels.size >= LABELS_KEPT) chosenLabels.delete(chosenLabels.keys().next().value as string);
  chosenLabels.set(key, label);
  return label;
}

function mostTypical(items: JoinedItem[]): string {
  const vectors = items.map((i) => {
    const weights = articleCounts(i);
    let sq = 0;
    for (const w of weights.values()) sq += w * w;
    return { weights, norm: Math.sqrt(sq) };
  });
  let best = 0;
  let bestScore = -1;
  vectors.forEach((v, i) => {
    let score = 0;
    vectors.forEach((o, j) => {
      if (i !== j) score += cosine(v, o);
    });
    if (score > bestScore + 1e-9) {
      best = i;
      bestScore = score;
    }
  });
  return items[best].title;
}

export interface StoryQuery {
  limit: number;
  /** Only stories whose first article (of the reader's) is this recent. */
  startedWithinHours?: number;
  now?: number;
}

/**
 * The reader's stories, newest first; within the same hour, stories told by more sources lead.
 * Within a story the newest article leads. The order comes from the reader's stored view of each
 * story; only the stories shown are loaded, with the reader's articles of the story window.
 */
export async function readerStories(db: DB, userId: string, query: StoryQuery, items = storyItemColumns(db)) {
  return (await readerStoriesUntil(db, userId, query, items)).stories;
}

/**
 * The reader's stories, and until when (in epoch milliseconds) time alone leaves them as they are:
 * the moment the first of their articles leaves the story window, or for stories that must have
 * started recently, the first of them gets too old. Stories further down only move up when one of
 * these goes, so nothing else changes with time.
 *
 * The reader's side of each article (its state, the story it is in) is read every time; the
 * article's own columns come from `items`, read again only for articles changed since they were.
 */
export async function readerStoriesUntil(
  db: DB,
  userId: string,
  { limit, startedWithinHours, now = Date.now() }: StoryQuery,
  items: StoryItemColumns = storyItemColumns(db),
) {
  let ranked = db
    .selectFrom("reader_stories")
    .select(["story_key", "latest_published_at", "first_published_at"])
    .where("user_id", "=", userId)
    .where("latest_published_at", ">=", hoursAgo(STORY_WINDOW_HOURS, now));
  if (startedWithinHours !== undefined) ranked = ranked.where("first_published_at", ">=", hoursAgo(startedWithinHours, now));
  const top = await ranked
    .orderBy("latest_hour", "desc")
    .orderBy("source_count", "desc")
    .orderBy("latest_published_at", "desc")
    .orderBy("story_key")
    .limit(limit)
    .execute();
  if (top.length === 0) return { stories: [], validUntil: Number.POSITIVE_INFINITY };

  const shown = await selectWide<UserItemRow & { item_revision: number; story_key: string }>(
    db,
    db
      .selectFrom("story_items as si")
      .innerJoin("user_items as ui", (j) => j.onRef("ui.item_id", "=", "si.item_id").on("ui.user_id", "=", userId))
      .where("si.story_key", "in", top.map((t) => t.story_key))
      .where("ui.published_at", ">=", hoursAgo(STORY_WINDOW_HOURS, now))
      .orderBy("ui.published_at", "desc")
      .orderBy("ui.item_id", "desc"),
    ["si.story_key", "si.item_revision", "ui.item_id", ...USER_COLUMNS],
  );
  const columns = await items.read(db, shown.map((r) => ({ item_id: r.item_id, item_revision: Number(r.item_revision) })));
  // An article deleted since the reader's side was read is left out, as it would be a moment later.
  // Object.assign rather than a spread: spreading the few hundred rows measured 15 times slower.
  const rows = shown.flatMap((r) => {
    const item = columns.get(r.item_id);
    return item ? [Object.assign({}, r, item) as unknown as JoinedItem & { story_key: string }] : [];
  });
  // Each story's rows and records, in the rows' order (the records come in the same order).
  const records = await toItemRecords(db, userId, rows);
  const itemsOf = new Map<string, { rows: JoinedItem[]; records: typeof records }>();
  rows.forEach((row, k) => {
    const story = itemsOf.get(row.story_key);
    if (story) {
      story.rows.push(row);
      story.records.push(records[k]);
    } else itemsOf.set(row.story_key, { rows: [row], records: [records[k]] });
  });
  let validUntil = Number.POSITIVE_INFINITY;
  for (const row of rows) validUntil = Math.min(validUntil, Date.parse(row.published_at) + STORY_WINDOW_HOURS * 3600_000);
  if (startedWithinHours !== undefined) {
    for (const t of top) validUntil = Math.min(validUntil, Date.parse(t.first_published_at) + startedWithinHours * 3600_000);
  }
  // A story whose last article of the reader's went while the row was being kept is left out.
  const stories = top.flatMap((t) => {
    const story = itemsOf.get(t.story_key);
    if (!story) return [];
    const items = story.rows;
    return [
      {
        cluster_key: t.story_key,
        label: labelOf(items),
        items: story.records,
        item_count: items.length,
        source_count: new Set(items.map((i) => i.feed_id)).size,
        latest_published_at: t.latest_published_at,
        is_read: items.every((i) => i.is_read === 1),
      },
    ];
  });
  return { stories, validUntil };
}

/**
 * The reader's articles of a story, to mark read: those of the story window, as the story is
 * shown; once it has left the window, all the reader's articles it was made of.
 */
export async function storyItemIds(db: DB, userId: string, key: string, now = Date.now()): Promise<string[]> {
  const shown = await storyArticles(db, userId, now).select("ui.item_id").where("si.story_key", "=", key).execute();
  if (shown.length) return shown.map((r) => r.item_id);
  const all = await db
    .selectFrom("user_items as ui")
    .innerJoin("story_items as si", "si.item_id", "ui.item_id")
    .select("ui.item_id")
    .where("ui.user_id", "=", userId)
    .where("si.story_key", "=", key)
    .execute();
  return all.map((r) => r.item_id);
}
