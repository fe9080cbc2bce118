import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv, Services } from "../../lib/context.js";
import { notFound } from "../../lib/errors.js";
import { limitParam, queryOf } from "../../lib/validate.js";
import { clusterRecent, storyRecords } from "../../reading/stories.js";
import { itemsOfStory, stableStoryKeys } from "./story-keys.js";

/** Stories look back a week; the briefing covers the last day. */
const STORY_WINDOW_HOURS = 24 * 7;
const BRIEFING_WINDOW_HOURS = 24;

/** Sorted newest story first; stories with more sources rank ahead within the same hour. */
function rank<T extends { latest_published_at: string; source_count: number }>(stories: T[]) {
  return stories.sort((a, b) =>
    a.latest_published_at.slice(0, 13) === b.latest_published_at.slice(0, 13)
      ? b.source_count - a.source_count
      : b.latest_published_at.localeCompare(a.latest_published_at),
  );
}

export function storyRoutes({ db }: Services) {
  const app = new Hono<AppEnv>();
  const Q = z.object({ limit: limitParam(24, 100) });
  const storiesSince = async (userId: string, hours: number) => stableStoryKeys(db, userId, await clusterRecent(db, userId, hours));

  app.get("/", async (c) => {
    const { limit } = queryOf(c, Q);
    const userId = c.get("userId");
    const clusters = await storiesSince(userId, STORY_WINDOW_HOURS);
    const stories = rank(await storyRecords(db, userId, clusters)).slice(0, limit);
    return c.json({ data: stories });
  });

  app.get("/briefing", async (c) => {
    const { limit } = queryOf(c, Q);
    const userId = c.get("userId");
    const clusters = await storiesSince(userId, BRIEFING_WINDOW_HOURS);
    const stories = rank(await storyRecords(db, userId, clusters)).slice(0, limit);
    return c.json({ stories, window_hours: BRIEFING_WINDOW_HOURS });
  });

  app.post("/:key/read", async (c) => {
    const userId = c.get("userId");
    const key = c.req.param("key");
    const story = (await storiesSince(userId, STORY_WINDOW_HOURS)).find((s) => s.key === key);
    // A story that has left the window is still the items it was shown with.
    const ids = story ? story.items.map((i) => i.id) : await itemsOfStory(db, userId, key);
    if (ids.length === 0) throw notFound("Story");
    const res = await db.updateTable("user_items").set({ is_read: 1 }).where("user_id", "=", userId).where("item_id", "in", ids).executeTakeFirst();
    return c.json({ message: "Story marked as read", updated: Number(res.numUpdatedRows) });
  });

  return app;
}
