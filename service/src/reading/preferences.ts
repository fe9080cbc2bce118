import { DEFAULT_PREFERENCES, type Preferences } from "../../../contract/preferences.js";
import type { DB } from "../db/database.js";

/** The account's stored record over the shared defaults, with the language the service settled on. */
export async function readPreferences(db: DB, userId: string): Promise<Preferences> {
  const row = await db.selectFrom("preferences").select("data").where("user_id", "=", userId).executeTakeFirst();
  const stored = row ? (JSON.parse(row.data) as Record<string, unknown>) : {};
  const merged = { ...DEFAULT_PREFERENCES, ...stored } as Preferences;
  merged.resolved_language = (stored.language as string | null | undefined) ?? DEFAULT_PREFERENCES.resolved_language;
  return merged;
}
