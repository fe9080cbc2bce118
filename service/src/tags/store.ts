import { sql } from "kysely";
import type { DB } from "../db/database.js";

/** The user's tags with how many articles carry each. */
const withCounts = (db: DB, userId: string) =>
  db
    .selectFrom("tags as t")
    .leftJoin("item_tags as it", "it.tag_id", "t.id")
    .select(["t.id", "t.name", "t.created_at", sql<number>`count(it.item_id)`.as("article_count")])
    .where("t.user_id", "=", userId)
    .groupBy(["t.id", "t.name", "t.created_at"]);

// PostgreSQL answers count() as a bigint; the API's count is a plain number.
const counted = <T extends { article_count: number }>(r: T) => ({ ...r, article_count: Number(r.article_count) });

export async function findTag(db: DB, userId: string, id: string) {
  const t = await withCounts(db, userId).where("t.id", "=", id).executeTakeFirst();
  return t ? counted(t) : undefined;
}

/** One page of the user's tags, newest first. */
export async function listTags(db: DB, userId: string, limit: number, offset: number) {
  const rows = await withCounts(db, userId).orderBy("t.created_at", "desc").orderBy("t.id").limit(limit).offset(offset).execute();
  return rows.map(counted);
}

export async function countTags(db: DB, userId: string): Promise<number> {
  return Number((await db.selectFrom("tags").select(sql<number>`count(*)`.as("n")).where("user_id", "=", userId).executeTakeFirst())?.n ?? 0);
}

/** The id of the user's tag with this name, other than `exceptId`. */
export async function tagIdNamed(db: DB, userId: string, name: string, exceptId?: string): Promise<string | undefined> {
  let q = db.selectFrom("tags").select("id").where("user_id", "=", userId).where("name", "=", name);
  if (exceptId !== undefined) q = q.where("id", "!=", exceptId);
  return (await q.executeTakeFirst())?.id;
}

export async function insertTag(db: DB, row: { id: string; user_id: string; name: string; created_at: string }) {
  await db.insertInto("tags").values(row).execute();
}

export async function renameTag(db: DB, userId: string, id: string, name: string) {
  await db.updateTable("tags").set({ name }).where("user_id", "=", userId).where("id", "=", id).execute();
}

/** Deletes those of the tags that are the user's; answers how many were. */
export async function deleteTags(db: DB, userId: string, ids: string[]): Promise<number> {
  const res = await db.deleteFrom("tags").where("user_id", "=", userId).where("id", "in", ids).executeTakeFirst();
  return Number(res.numDeletedRows);
}

/** All the user's tags, by name, without their counts. */
export async function tagsByName(db: DB, userId: string) {
  return db.selectFrom("tags").select(["id", "name", "created_at"]).where("user_id", "=", userId).orderBy("name").execute();
}
