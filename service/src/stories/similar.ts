import type { DB } from "../db/database.js";
import { titleTokens } from "./terms.js";
import { type JoinedItem, USER_COLUMNS } from "../reading/item-record.js";

/** The user's articles published in the last `hours`. */
function articlesSince(db: DB, userId: string, hours: number) {
  const since = new Date(Date.now() - hours * 3600_000).toISOString();
  return db
    .selectFrom("user_items as ui")
    .innerJoin("items as i", "i.id", "ui.item_id")
    .where("ui.user_id", "=", userId)
    .where("ui.item_type", "=", "article")
    .where("ui.published_at", ">=", since);
}

/**
 * Articles that share the most significant words with one item (title counts double), from the
 * user's last month of reading. Global items are never included. The candidates are scored on
 * their title and summary alone; only the few chosen are read whole.
 */
export async function similarItems(db: DB, userId: string, item: JoinedItem, limit: number): Promise<JoinedItem[]> {
  const words = (i: { title: string; summary: string | null }) => ({ t: titleTokens(i.title), s: titleTokens(i.summary ?? "") });
  const me = words(item);
  if (me.t.size === 0 && me.s.size === 0) return [];
  const candidates = await articlesSince(db, userId, 30 * 24)
    .select(["i.id", "i.title", "i.summary", "ui.published_at"])
    .where("ui.item_id", "!=", item.id)
    .orderBy("ui.published_at", "desc")
    .limit(2000)
    .execute();
  const scored = candidates
    .map((r) => {
      const w = words(r);
      let score = 0;
      for (const x of me.t) score += (w.t.has(x) ? 2 : 0) + (w.s.has(x) ? 1 : 0);
      for (const x of me.s) score += w.t.has(x) || w.s.has(x) ? 1 : 0;
      return { r, score };
    })
    .filter((x) => x.score >= 2);
  scored.sort((a, b) => b.score - a.score || b.r.published_at.localeCompare(a.r.published_at));
  const chosen = scored.slice(0, limit).map((x) => x.r.id);
  if (chosen.length === 0) return [];
  const rows = (await articlesSince(db, userId, 30 * 24)
    .selectAll("i")
    .select([...USER_COLUMNS])
    .where("ui.item_id", "in", chosen)
    .execute()) as unknown as JoinedItem[];
  const byId = new Map(rows.map((r) => [r.id, r]));
  return chosen.flatMap((id) => byId.get(id) ?? []);
}
