import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv, Services } from "../../lib/context.js";
import { notFound } from "../../lib/errors.js";
import { limitParam, queryOf } from "../../lib/validate.js";
import { readerStories, storyItemIds } from "../../stories/read.js";

/** The briefing covers the stories that started in the last day. */
const BRIEFING_WINDOW_HOURS = 24;

export function storyRoutes({ db }: Services) {
  const app = new Hono<AppEnv>();
  const Q = z.object({ limit: limitParam(24, 100) });

  app.get("/", async (c) => {
    const { limit } = queryOf(c, Q);
    return c.json({ data: await readerStories(db, c.get("userId"), { limit }) });
  });

  app.get("/briefing", async (c) => {
    const { limit } = queryOf(c, Q);
    const stories = await readerStories(db, c.get("userId"), { limit, startedWithinHours: BRIEFING_WINDOW_HOURS });
    return c.json({ stories, window_hours: BRIEFING_WINDOW_HOURS });
  });

  app.post("/:key/read", async (c) => {
    const userId = c.get("userId");
    const ids = await storyItemIds(db, userId, c.req.param("key"));
    if (ids.length === 0) throw notFound("Story");
    let updated = 0;
    for (let i = 0; i < ids.length; i += 500) {
      const res = await db.updateTable("user_items").set({ is_read: 1 }).where("user_id", "=", userId).where("item_id", "in", ids.slice(i, i + 500)).executeTakeFirst();
      updated += Number(res.numUpdatedRows);
    }
    return c.json({ message: "Story marked as read", updated });
  });

  return app;
}
