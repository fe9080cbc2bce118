import type { DB } from "../db/database.js";
import { listSubscriptions } from "./records.js";
import { listFolderRows, toFolders } from "../folders/records.js";

/** Everything the sidebar shows: the subscriptions, the folder tree with its totals, and the badge's count. */
export async function sidebarOf(db: DB, userId: string) {
  const [subscriptions, folderRows] = await Promise.all([listSubscriptions(db, userId), listFolderRows(db, userId)]);
  // Podcast "unread" means unplayed; it never enters the reading total or the badge.
  const total_unread = subscriptions.filter((s) => s.source_type !== "podcast").reduce((n, s) => n + s.unread_count, 0);
  return {
    subscriptions,
    folders: toFolders(folderRows, subscriptions),
    subscription_count: subscriptions.length,
    total_unread,
  };
}
