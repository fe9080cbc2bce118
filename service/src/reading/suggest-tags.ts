import type { DB } from "../db/database.js";
import { htmlToText } from "../text/text.js";

const words = (text: string) => new Set(text.toLocaleLowerCase().match(/\p{L}[\p{L}\p{N}'’-]*/gu) ?? []);

/**
 * Tag names to offer for an item: the user's own tags whose every word appears in the item's
 * title or summary, leaving out the tags it already has. Only names the user made are offered;
 * nothing is invented.
 */
export async function suggestTags(db: DB, userId: string, item: { id: string; title: string; summary: string | null }): Promise<string[]> {
  const [tags, current] = await Promise.all([
    db.selectFrom("tags").select(["id", "name"]).where("user_id", "=", userId).execute(),
    db.selectFrom("item_tags").select("tag_id").where("user_id", "=", userId).where("item_id", "=", item.id).execute(),
  ]);
  const have = new Set(current.map((t) => t.tag_id));
  const text = words(`${item.title} ${htmlToText(item.summary ?? "")}`);
  return tags
    .filter((t) => !have.has(t.id))
    .filter((t) => {
      const needed = words(t.name);
      return needed.size > 0 && [...needed].every((w) => text.has(w));
    })
    .map((t) => t.name)
    .sort((a, b) => a.localeCompare(b));
}
