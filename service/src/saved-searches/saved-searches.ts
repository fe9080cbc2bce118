import { sql } from "kysely";
import type { DB } from "../db/database.js";
import { containsText } from "../db/dialect.js";
import type { SavedSearchRow } from "../db/schema.js";
import { offsetPage } from "../lib/paging.js";

/** A saved search as the API answers it, its filter parsed. */
export function toSavedSearch(r: SavedSearchRow) {
  return { id: r.id, name: r.name, query_data: JSON.parse(r.query_data), created_at: r.created_at, updated_at: r.updated_at };
}

/** One page of the user's saved searches, newest change first; `q` keeps those whose name contains it. */
export async function findSavedSearches(db: DB, userId: string, q: string | undefined, limit: number, offset: number) {
  let base = db.selectFrom("saved_searches").where("user_id", "=", userId);
  if (q) base = base.where(containsText(db, "name", q));
  const rows = await base.selectAll().orderBy("updated_at", "desc").orderBy("id").limit(limit).offset(offset).execute();
  const total = Number((await base.select(sql<number>`count(*)`.as("n")).executeTakeFirst())?.n ?? 0);
  return offsetPage(rows.map(toSavedSearch), total, limit, offset);
}

export const findSavedSearch = (db: DB, userId: string, id: string) =>
  db.selectFrom("saved_searches").selectAll().where("user_id", "=", userId).where("id", "=", id).executeTakeFirst();

export async function insertSavedSearch(db: DB, row: SavedSearchRow) {
  await db.insertInto("saved_searches").values(row).execute();
}

export async function updateSavedSearch(db: DB, userId: string, id: string, set: Partial<SavedSearchRow>) {
  await db.updateTable("saved_searches").set(set).where("user_id", "=", userId).where("id", "=", id).execute();
}

/** Deletes those of the saved searches that are the user's; answers how many were. */
export async function deleteSavedSearches(db: DB, userId: string, ids: string[]): Promise<number> {
  const res = await db.deleteFrom("saved_searches").where("user_id", "=", userId).where("id", "in", ids).executeTakeFirst();
  return Number(res.numDeletedRows);
}
