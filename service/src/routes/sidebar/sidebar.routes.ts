import { Hono } from "hono";
import type { AppEnv, Services } from "../../lib/context.js";
import { listFolderRows, listSubscriptions, toFolders } from "../../reading/records.js";

export function sidebarRoutes({ db }: Services) {
  const app = new Hono<AppEnv>();
  app.get("/", async (c) => {
    const userId = c.get("userId");
    const [subscriptions, folderRows] = await Promise.all([listSubscriptions(db, userId), listFolderRows(db, userId)]);
    // Podcast "unread" means unplayed; it never enters the reading total or the badge.
    const total_unread = subscriptions.filter((s) => s.source_type !== "podcast").reduce((n, s) => n + s.unread_count, 0);
    return c.json({
      subscriptions,
      folders: toFolders(folderRows, subscriptions),
      subscription_count: subscriptions.length,
      total_unread,
    });
  });
  return app;
}
