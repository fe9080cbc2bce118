import type { DB } from "../db/database.js";
import { type JoinedItem, USER_COLUMNS, toItemRecords } from "./items.js";

const STOP = new Set(
  "about after again against also among been before being between both could does doing down during each from further have having here into itself just more most once only other over same should some such than that their them then there these they this those through under until very were what when where which while will with would your".split(" "),
);

export function titleTokens(title: string): Set<string> {
  return new Set(
    title
      .toLowerCase()
      .normalize("NFKD")
      .replace(/[^a-z0-9\s]/g, " ")
      .split(/\s+/)
      .filter((w) => w.length >= 4 && !STOP.has(w))
      .map((w) => (w.length > 5 && w.endsWith("s") ? w.slice(0, -1) : w)),
  );
}

function similarity(a: Set<string>, b: Set<string>) {
  if (a.size === 0 || b.size === 0) return 0;
  let shared = 0;
  for (const w of a) if (b.has(w)) shared++;
  return shared / Math.min(a.size, b.size);
}

/** How much of the shorter title must be shared for two items to report the same event. */
const SAME_EVENT = 0.6;

export interface Cluster {
  key: string;
  items: JoinedItem[];
}

/** The user's articles published in the last `hours`, joined with their per-user state. */
function articlesSince(db: DB, userId: string, hours: number) {
  const since = new Date(Date.now() - hours * 3600_000).toISOString();
  return db
    .selectFrom("user_items as ui")
    .innerJoin("items as i", "i.id", "ui.item_id")
    .selectAll("i")
    .select([...USER_COLUMNS])
    .where("ui.user_id", "=", userId)
    .where("ui.item_type", "=", "article")
    .where("ui.published_at", ">=", since);
}

/**
 * Groups recent articles whose titles share most of their significant words. Items are visited
 * oldest first, so a story's key (its first item's id) stays the same while newer items join it;
 * within a story the newest item leads.
 */
export async function clusterRecent(db: DB, userId: string, sinceHours: number): Promise<Cluster[]> {
  const rows = (await articlesSince(db, userId, sinceHours)
    .orderBy("ui.published_at", "asc")
    .orderBy("ui.item_id", "asc")
    .limit(1000)
    .execute()) as unknown as JoinedItem[];
  const clusters: (Cluster & { tokens: Set<string> })[] = [];
  for (const row of rows) {
    const tokens = titleTokens(row.title);
    const home = clusters.find((c) => similarity(tokens, c.tokens) >= SAME_EVENT);
    if (home) {
      home.items.push(row);
      for (const t of tokens) home.tokens.add(t);
    } else clusters.push({ key: row.id, items: [row], tokens });
  }
  return clusters.map((c) => ({ key: c.key, items: [...c.items].reverse() }));
}

export async function storyRecords(db: DB, userId: string, clusters: Cluster[]) {
  const out = [];
  for (const c of clusters) {
    const items = await toItemRecords(db, userId, c.items);
    const feeds = new Set(c.items.map((i) => i.feed_id));
    out.push({
      cluster_key: c.key,
      label: c.items[0].title,
      items,
      item_count: items.length,
      source_count: feeds.size,
      latest_published_at: c.items[0].published_at,
      is_read: c.items.every((i) => i.is_read === 1),
    });
  }
  return out;
}


/**
 * Articles that share the most significant words with one item (title counts double), from the
 * user's last month of reading. Global items are never included.
 */
export async function similarItems(db: DB, userId: string, item: JoinedItem, limit: number): Promise<JoinedItem[]> {
  const words = (i: Pick<JoinedItem, "title" | "summary">) => {
    const t = titleTokens(i.title);
    const s = titleTokens(i.summary ?? "");
    return { t, s };
  };
  const me = words(item);
  if (me.t.size === 0 && me.s.size === 0) return [];
  const rows = (await articlesSince(db, userId, 30 * 24)
    .where("ui.item_id", "!=", item.id)
    .orderBy("ui.published_at", "desc")
    .limit(2000)
    .execute()) as unknown as JoinedItem[];
  const scored = rows
    .map((r) => {
      const w = words(r);
      let score = 0;
      for (const x of me.t) score += (w.t.has(x) ? 2 : 0) + (w.s.has(x) ? 1 : 0);
      for (const x of me.s) score += w.t.has(x) || w.s.has(x) ? 1 : 0;
      return { r, score };
    })
    .filter((x) => x.score >= 2);
  scored.sort((a, b) => b.score - a.score || b.r.published_at.localeCompare(a.r.published_at));
  return scored.slice(0, limit).map((x) => x.r);
}
