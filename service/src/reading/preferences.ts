import { DEFAULT_PREFERENCES, type Preferences } from "../../../contract/preferences.js";
import type { DB } from "../db/database.js";
import { nowIso } from "../lib/validate.js";

/** The account's stored record over the shared defaults, with the language the service settled on. */
export async function readPreferences(db: DB, userId: string): Promise<Preferences> {
  const row = await db.selectFrom("preferences").select("data").where("user_id", "=", userId).executeTakeFirst();
  const stored = row ? (JSON.parse(row.data) as Record<string, unknown>) : {};
  const merged = { ...DEFAULT_PREFERENCES, ...stored } as Preferences;
  merged.resolved_language = (stored.language as string | null | undefined) ?? DEFAULT_PREFERENCES.resolved_language;
  return merged;
}

/**
 * Merges the changed fields into the account's stored record (fields not named keep their value)
 * and answers the preferences as they now stand.
 */
export async function updatePreferences(db: DB, userId: string, patch: Partial<Preferences>): Promise<Preferences> {
  const row = await db.selectFrom("preferences").select("data").where("user_id", "=", userId).executeTakeFirst();
  const stored = row ? JSON.parse(row.data) : {};
  const next = JSON.stringify({ ...stored, ...patch });
  await db
    .insertInto("preferences")
    .values({ user_id: userId, data: next, updated_at: nowIso() })
    .onConflict((oc) => oc.column("user_id").doUpdateSet({ data: next, updated_at: nowIso() }))
    .execute();
  return readPreferences(db, userId);
}
