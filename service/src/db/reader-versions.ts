import type { DB } from "./database.js";

/**
 * Each reader's version, raised by triggers in the same transaction as every write that can change
 * what the reader's story list shows (see migration 0029), so that a list kept with the version it
 * was built at is known to be current while the version stays the same.
 */

export async function readerVersion(db: DB, userId: string): Promise<number> {
  const row = await db.selectFrom("reader_versions").select("version").where("user_id", "=", userId).executeTakeFirst();
  return Number(row?.version ?? 0);
}

/** Raises the reader's version where a write has set the triggers aside. */
export async function raiseReaderVersion(db: DB, userId: string): Promise<void> {
  await db
    .insertInto("reader_versions")
    .values({ user_id: userId, version: 1 })
    .onConflict((oc) => oc.column("user_id").doUpdateSet((eb) => ({ version: eb("reader_versions.version", "+", 1) })))
    .execute();
}
