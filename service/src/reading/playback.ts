import type { DB } from "../db/database.js";
import { nowIso } from "../lib/validate.js";
import type { JoinedItem } from "./items.js";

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
  const duration = report.duration_seconds !== undefined ? Math.round(report.duration_seconds) : row.duration_seconds;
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
