import type { DB } from "../db/database.js";
import { retryConflicts } from "../db/retry.js";
import { type Article, clusterArticles, type Counts, EVENT_WINDOW_MS, type Story } from "./cluster.js";

/** Stories are shown for a week of articles; older articles are never grouped. */
export const STORY_WINDOW_HOURS = 24 * 7;
/** A story whose newest article is older than this is forgotten, with its key. */
const KEEP_MS = 30 * 24 * 3600_000;
const BATCH = 1000;

type Groupable = Article & { item_type: string };

// One grouping at a time per database: two batches reading the same stories would each extend them
// and the second write would lose the first one's articles.
const running = new WeakMap<object, Promise<unknown>>();
function oneAtATime<T>(db: DB, work: () => Promise<T>): Promise<T> {
  const before = running.get(db) ?? Promise.resolve();
  const next = before.then(work, work);
  running.set(db, next.catch(() => undefined));
  return next;
}

const toJson = (counts: Counts) => JSON.stringify(Object.fromEntries(counts));
const fromJson = (text: string): Counts => new Map(Object.entries(JSON.parse(text) as Record<string, number>));

/**
 * The words of the stories the last grouping read, by key, with the text they were read from.
 * Each refresh reads the same days' stories again; reading their words anew (parsing thousands
 * of them) was most of that. A story whose stored words changed is read again.
 */
const wordsRead = new WeakMap<object, Map<string, { terms: string; counts: Counts }>>();

function wordsOf(db: DB, rows: { key: string; terms: string }[]): Counts[] {
  const before = wordsRead.get(db) ?? new Map();
  const now = new Map<string, { terms: string; counts: Counts }>();
  const words = rows.map((r) => {
    const known = before.get(r.key);
    const entry = known && known.terms === r.terms ? known : { terms: r.terms, counts: fromJson(r.terms) };
    now.set(r.key, entry);
    return entry.counts;
  });
  // Only the stories of these days are kept, so the memory follows the story window.
  wordsRead.set(db, now);
  return words;
}

/** The stories that articles published between `from` and `to` could join. */
async function storiesNear(db: DB, from: string, to: string): Promise<Story[]> {
  const lo = new Date(Date.parse(from) - EVENT_WINDOW_MS).toISOString();
  const hi = new Date(Date.parse(to) + EVENT_WINDOW_MS).toISOString();
  const rows = await db
    .selectFrom("stories")
    .select(["key", "first_published_at", "latest_published_at", "feed_id", "terms"])
    .where("latest_published_at", ">=", lo)
    .where("first_published_at", "<=", hi)
    .execute();
  const words = wordsOf(db, rows);
  return rows.map((r, i) => ({ ...r, counts: words[i] }));
}

async function groupBatch(db: DB, articles: Article[], now: number) {
  const known = new Set(
    (await db.selectFrom("story_items").select("item_id").where("item_id", "in", articles.map((a) => a.id)).execute()).map((r) => r.item_id),
  );
  const fresh = articles.filter((a) => !known.has(a.id));
  if (fresh.length === 0) return;
  const times = fresh.map((a) => a.published_at).sort();
  const outcome = clusterArticles(await storiesNear(db, times[0], times[times.length - 1]), fresh);
  const createdAt = new Date(now).toISOString();
  // Linking articles raises the version of every reader of them; on PostgreSQL a feed's refresh
  // raising some of the same readers in another order can deadlock with this, and the articles of
  // an aborted batch would stay out of the stories until the next start.
  await retryConflicts(() => writeBatch(db, outcome, createdAt, now));
}

async function writeBatch(db: DB, outcome: ReturnType<typeof clusterArticles>, createdAt: string, now: number) {
  await db.transaction().execute(async (tx) => {
    for (let i = 0; i < outcome.changed.length; i += 200) {
      const rows = outcome.changed.slice(i, i + 200).map((s) => ({
        key: s.key,
        first_published_at: s.first_published_at,
        latest_published_at: s.latest_published_at,
        feed_id: s.feed_id,
        terms: toJson(s.counts),
        created_at: createdAt,
      }));
      await tx
        .insertInto("stories")
        .values(rows)
        .onConflict((oc) =>
          oc.column("key").doUpdateSet((eb) => ({
            first_published_at: eb.ref("excluded.first_published_at"),
            latest_published_at: eb.ref("excluded.latest_published_at"),
            feed_id: eb.ref("excluded.feed_id"),
            terms: eb.ref("excluded.terms"),
          })),
        )
        .execute();
    }
    const links = [...outcome.assigned].map(([item_id, story_key]) => ({ item_id, story_key }));
    for (let i = 0; i < links.length; i += 500) {
      await tx.insertInto("story_items").values(links.slice(i, i + 500)).onConflict((oc) => oc.column("item_id").doNothing()).execute();
    }
    await tx.deleteFrom("stories").where("latest_published_at", "<", new Date(now - KEEP_MS).toISOString()).execute();
  });
}

/**
 * Groups newly stored items into stories: articles published within the story window join the
 * story of their event or start one. Items already in a story are left where they are.
 */
export function groupIntoStories(db: DB, items: Groupable[], now = Date.now()): Promise<void> {
  const since = new Date(now - STORY_WINDOW_HOURS * 3600_000).toISOString();
  const articles = items.filter((i) => i.item_type === "article" && i.published_at >= since);
  if (articles.length === 0) return Promise.resolve();
  return oneAtATime(db, async () => {
    for (let i = 0; i < articles.length; i += BATCH) await groupBatch(db, articles.slice(i, i + BATCH), now);
  });
}

/**
 * Articles grouped at a time. Grouping is CPU work on the event loop (a thousand articles took it
 * about half a second), so a large arrival is grouped a slice at a time and requests are answered
 * in between.
 */
const GROUPING_SLICE = 100;

/**
 * Groups the articles of the story window that are in no story yet, of one feed or of all: those
 * just stored, those stored before stories were kept, or while grouping failed. Answers how many
 * it grouped.
 */
export async function groupUngrouped(db: DB, now = Date.now(), feedId?: string): Promise<number> {
  const since = new Date(now - STORY_WINDOW_HOURS * 3600_000).toISOString();
  let done = 0;
  for (;;) {
    const rows = await db
      .selectFrom("items as i")
      .leftJoin("story_items as si", "si.item_id", "i.id")
      .select(["i.id", "i.feed_id", "i.item_type", "i.title", "i.summary", "i.published_at"])
      .where("si.item_id", "is", null)
      .where("i.item_type", "=", "article")
      .where("i.published_at", ">=", since)
      .$if(feedId !== undefined, (q) => q.where("i.feed_id", "=", feedId!))
      .orderBy("i.published_at")
      .orderBy("i.id")
      .limit(BATCH)
      .execute();
    if (rows.length === 0) return done;
    for (let i = 0; i < rows.length; i += GROUPING_SLICE) await groupIntoStories(db, rows.slice(i, i + GROUPING_SLICE), now);
    done += rows.length;
  }
}
