import type { DB } from "../db/database.js";
import { nowIso } from "../lib/validate.js";
import type { JoinedItem } from "./item-record.js";

/** Within this many seconds of the end, an episode or narration counts as played through. */
const END_MARGIN_SECONDS = 5;

export interface ProgressReport {
  position_seconds: number;
  duration_seconds?: number;
}

/**
 * Keeps where the user is in an episode or a narrated article. Reaching the end marks the item
 * played and puts the position back to the start, so a finished item leaves "Continue listening"
 * and plays from the beginning next time instead of resuming at its last second.
 */
export async function recordProgress(db: DB, userId: string, row: JoinedItem, report: ProgressReport) {
  const position = Math.round(report.position_seconds);
  const duration = report.duration_seconds !== undefined ? Math.round(report.duration_seconds) : (row.duration_seconds ?? (await narrationSeconds(db, row)));
  const finished = duration != null && duration > 0 && position >= duration - END_MARGIN_SECONDS;
  const stored = finished ? 0 : position;
  await db
    .updateTable("user_items")
    .set({ playback_position: stored, last_played_at: nowIso(), ...(finished ? { is_read: 1 } : {}) })
    .where("user_id", "=", userId)
    .where("item_id", "=", row.id)
    .execute();
  // A feed that gives no duration learns it from the first player that knows it; narrated articles
  // keep theirs with the narration.
  if (report.duration_seconds !== undefined && !row.duration_seconds && row.item_type === "episode") {
    await db.updateTable("items").set({ duration_seconds: duration }).where("id", "=", row.id).execute();
  }
  return { item_id: row.id, playback_position: stored, duration_seconds: duration, is_read: finished || row.is_read === 1 };
}

/**
 * The length of an article's latest finished narration of the text the user reads. A narration
 * played while it was still being made reaches the player without a length, so the player cannot
 * send one; the service knows it once the narration is complete.
 */
async function narrationSeconds(db: DB, row: JoinedItem): Promise<number | null> {
  if (row.item_type !== "article") return null;
  const narration = await db
    .selectFrom("narrations")
    .select("duration_seconds")
    .where("item_id", "=", row.id)
    .where("surface", "=", row.prefers_full_content === 1 ? "full_content" : "content")
    .where("status", "=", "ready")
    .orderBy("created_at", "desc")
    .executeTakeFirst();
  return narration?.duration_seconds ?? null;
}
