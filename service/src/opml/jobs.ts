import type { DB } from "../db/database.js";

/** One of the user's import jobs. */
export const findJob = (db: DB, userId: string, id: string) =>
  db.selectFrom("opml_jobs").selectAll().where("user_id", "=", userId).where("id", "=", id).executeTakeFirst();

/** One page of the user's import jobs, newest first, and how many there are. */
export async function jobPage(db: DB, userId: string, limit: number, offset: number) {
  const [rows, count] = await Promise.all([
    db.selectFrom("opml_jobs").selectAll().where("user_id", "=", userId).orderBy("created_at", "desc").orderBy("id").limit(limit).offset(offset).execute(),
    db.selectFrom("opml_jobs").select((eb) => eb.fn.countAll<number>().as("n")).where("user_id", "=", userId).executeTakeFirstOrThrow(),
  ]);
  return { rows, total: Number(count.n) };
}
