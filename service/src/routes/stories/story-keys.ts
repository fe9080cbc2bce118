import type { DB } from "../../db/database.js";
import type { Cluster } from "../../reading/stories.js";

/** Remembered keys are dropped once well past any window a story is shown in. */
const KEEP_DAYS = 30;

/**
 * Gives every story the key it was first shown under. Clustering alone would key a story by its
 * oldest item in the window, which changes when that item ages out; the first key each item was
 * shown under is remembered instead, and a story takes the key of its oldest remembered item.
 * Items new to a story are remembered under the story's key.
 */
export async function stableStoryKeys(db: DB, userId: string, clusters: Cluster[]): Promise<Cluster[]> {
  const itemIds = clusters.flatMap((c) => c.items.map((i) => i.id));
  if (itemIds.length === 0) return clusters;
  const known = new Map<string, string>();
  for (let i = 0; i < itemIds.length; i += 500) {
    const rows = await db
      .selectFrom("story_keys")
      .select(["item_id", "story_key"])
      .where("user_id", "=", userId)
      .where("item_id", "in", itemIds.slice(i, i + 500))
      .execute();
    for (const r of rows) known.set(r.item_id, r.story_key);
  }
  const now = new Date().toISOString();
  const fresh: { user_id: string; item_id: string; story_key: string; created_at: string }[] = [];
  const keyed = clusters.map((c) => {
    // Items are listed newest first: the last remembered one is the oldest.
    const remembered = c.items.map((i) => known.get(i.id)).filter((k): k is string => k !== undefined);
    const key = remembered.at(-1) ?? c.key;
    for (const i of c.items) if (!known.has(i.id)) fresh.push({ user_id: userId, item_id: i.id, story_key: key, created_at: now });
    return { ...c, key };
  });
  for (let i = 0; i < fresh.length; i += 200) {
    await db
      .insertInto("story_keys")
      .values(fresh.slice(i, i + 200))
      .onConflict((oc) => oc.columns(["user_id", "item_id"]).doNothing())
      .execute();
  }
  if (fresh.length) {
    const before = new Date(Date.now() - KEEP_DAYS * 24 * 3600_000).toISOString();
    await db.deleteFrom("story_keys").where("user_id", "=", userId).where("created_at", "<", before).execute();
  }
  return keyed;
}

/** Ids of the items remembered under a story key, whether or not they are still in the window. */
export async function itemsOfStory(db: DB, userId: string, key: string): Promise<string[]> {
  const rows = await db.selectFrom("story_keys").select("item_id").where("user_id", "=", userId).where("story_key", "=", key).execute();
  return rows.map((r) => r.item_id);
}
