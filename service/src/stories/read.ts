import type { DB } from "../db/database.js";
import { oneOf } from "../db/dialect.js";
import type { UserItemRow } from "../db/schema.js";
import { itemRecord, type JoinedItem, type RecordContext, recordContext, USER_COLUMNS } from "../reading/item-record.js";
import { articleCounts, cosine } from "./cluster.js";
import { type KeptArticle, type KeptArticles, keptArticles, type ShownItem } from "./kept-articles.js";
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
type Labelled = Pick<ShownItem, "id" | "title" | "summary">;

function labelOf(all: Labelled[]): string {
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

function mostTypical(items: Labelled[]): string {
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

/** A story as a reader's list shows it; its item records come written out as JSON. */
export interface ShownStory {
  cluster_key: string;
  label: string;
  items: string[];
  item_count: number;
  source_count: number;
  latest_published_at: string;
  is_read: boolean;
}

/** Stories as a JSON array, their records as already written. */
export function storiesJson(stories: ShownStory[]): string {
  const written = stories.map(({ items, cluster_key, label, ...rest }) => {
    const head = JSON.stringify({ cluster_key, label });
    return `${head.slice(0, -1)},"items":[${items.join(",")}],${JSON.stringify(rest).slice(1)}`;
  });
  return `[${written.join(",")}]`;
}

/**
 * The reader's stories, newest first; within the same hour, stories told by more sources lead.
 * Within a story the newest article leads. The order comes from the reader's stored view of each
 * story; only the stories shown are loaded, with the reader's articles of the story window.
 */
export async function readerStories(db: DB, userId: string, query: StoryQuery, kept = keptArticles(db)) {
  return JSON.parse(storiesJson((await readerStoriesUntil(db, userId, query, kept)).stories)) as any[];
}

/** The reader's side of an article of a shown story. */
type Unqualified<T> = T extends `ui.${infer C extends keyof UserItemRow}` ? C : never;
type ReaderColumn = Unqualified<(typeof USER_COLUMNS)[number]>;
type ReaderSide = Pick<UserItemRow, "item_id" | ReaderColumn> & { item_revision: number; story_key: string };
const READER_COLUMNS = USER_COLUMNS.map((c) => c.slice(c.indexOf(".") + 1) as ReaderColumn);

/**
 * The reader's stories, and until when (in epoch milliseconds) time alone leaves them as they are:
 * the moment the first of their articles leaves the story window, or for stories that must have
 * started recently, the first of them gets too old. Stories further down only move up when one of
 * these goes, so nothing else changes with time.
 *
 * The reader's side of each article (its state, the story it is in), its feed and tags are read
 * every time; the article's own columns, and its record written out, are taken from `kept` while
 * what they were made of is unchanged.
 */
export async function readerStoriesUntil(
  db: DB,
  userId: string,
  { limit, startedWithinHours, now = Date.now() }: StoryQuery,
  kept: KeptArticles = keptArticles(db),
): Promise<{ stories: ShownStory[]; validUntil: number }> {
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

  // Few and narrow columns: SQLite's driver builds these rows faster than it parses them as JSON.
  const sides: ReaderSide[] = await db
    .selectFrom("story_items as si")
    .innerJoin("user_items as ui", (j) => j.onRef("ui.item_id", "=", "si.item_id").on("ui.user_id", "=", userId))
    .where(oneOf(db, "si.story_key", top.map((t) => t.story_key)))
    .where("ui.published_at", ">=", hoursAgo(STORY_WINDOW_HOURS, now))
    .orderBy("ui.published_at", "desc")
    .orderBy("ui.item_id", "desc")
    .select(["si.story_key", "si.item_revision", "ui.item_id", ...USER_COLUMNS])
    .execute();
  const articles = await kept.read(db, sides.map((r) => ({ item_id: r.item_id, item_revision: Number(r.item_revision) })));
  // An article deleted since the reader's side was read is left out, as it would be a moment later.
  const shown = sides.flatMap((side) => {
    const article = articles.get(side.item_id);
    return article ? [{ side, article }] : [];
  });
  const context = await recordContext(
    db,
    userId,
    shown.map(({ side, article }) => ({ id: article.item.id, feed_id: article.item.feed_id, prefers_full_content: side.prefers_full_content })),
  );
  const records = writeRecords(kept, userId, shown, context);

  // Each story's articles and records, in the rows' order.
  const itemsOf = new Map<string, { items: ShownItem[]; sides: ReaderSide[]; records: string[] }>();
  shown.forEach(({ side, article }, k) => {
    const story = itemsOf.get(side.story_key);
    if (story) {
      story.items.push(article.item);
      story.sides.push(side);
      story.records.push(records[k]);
    } else itemsOf.set(side.story_key, { items: [article.item], sides: [side], records: [records[k]] });
  });
  let validUntil = Number.POSITIVE_INFINITY;
  for (const { article } of shown) validUntil = Math.min(validUntil, Date.parse(article.item.published_at) + STORY_WINDOW_HOURS * 3600_000);
  if (startedWithinHours !== undefined) {
    for (const t of top) validUntil = Math.min(validUntil, Date.parse(t.first_published_at) + startedWithinHours * 3600_000);
  }
  // A story whose last article of the reader's went while the row was being kept is left out.
  const stories = top.flatMap((t): ShownStory[] => {
    const story = itemsOf.get(t.story_key);
    if (!story) return [];
    return [
      {
        cluster_key: t.story_key,
        label: labelOf(story.items),
        items: story.records,
        item_count: story.items.length,
        source_count: new Set(story.items.map((i) => i.feed_id)).size,
        latest_published_at: t.latest_published_at,
        is_read: story.sides.every((s) => s.is_read === 1),
      },
    ];
  });
  return { stories, validUntil };
}

/**
 * Each article's record as JSON: kept ones while the article's columns, the reader's side, its
 * feed and its tags are what they were made of; the others written now (and kept).
 */
function writeRecords(kept: KeptArticles, userId: string, shown: { side: ReaderSide; article: KeptArticle }[], context: RecordContext) {
  const feedKeys = new Map<string, string>();
  const feedKey = (feedId: string) => {
    let key = feedKeys.get(feedId);
    if (key === undefined) feedKeys.set(feedId, (key = JSON.stringify(context.feedOf.get(feedId) ?? null)));
    return key;
  };
  return shown.map(({ side, article }) => {
    const { item } = article;
    const madeOf = `${JSON.stringify(READER_COLUMNS.map((c) => side[c]))}\u0000${feedKey(item.feed_id)}\u0000${JSON.stringify(context.tagsOf.get(item.id) ?? [])}`;
    // Object.assign rather than a spread: spreading the few hundred rows measured 15 times slower.
    return kept.record(article, userId, madeOf, () => JSON.stringify(itemRecord(Object.assign({}, side, item) as unknown as JoinedItem, context)));
  });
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
