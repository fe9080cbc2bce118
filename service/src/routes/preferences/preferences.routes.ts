import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv, Services } from "../../lib/context.js";
import { jsonBody, nowIso } from "../../lib/validate.js";
import { readPreferences } from "../../reading/preferences.js";

const LANGUAGES = ["en", "es", "fr", "de", "it", "pt", "ru", "zh", "ja", "ko"] as const;

/** What a client may change; `resolved_language` and `country` are the service's and are ignored. */
const Patch = z.object({
  theme: z.enum(["light", "dark", "system"]).optional(),
  language: z.enum(LANGUAGES).nullable().optional(),
  date_format: z.enum(["relative", "absolute"]).optional(),
  time_format: z.enum(["12h", "24h"]).optional(),
  show_article_thumbnails: z.boolean().optional(),
  show_feed_favicons: z.boolean().optional(),
  show_summaries: z.boolean().optional(),
  app_layout: z.enum(["split", "focus"]).optional(),
  glance_view: z.enum(["stories", "briefing"]).optional(),
  article_layout: z.enum(["grid", "list", "magazine"]).optional(),
  feed_sort_order: z.enum(["recent_first", "alphabetical"]).optional(),
  social_feed_view: z.boolean().optional(),
  hide_muted: z.boolean().optional(),
  font_family: z.enum(["atkinson", "inter", "literata", "georgia", "opendyslexic", "mono"]).optional(),
  font_size: z.enum(["xs", "s", "m", "l", "xl"]).optional(),
  font_spacing: z.enum(["compact", "normal", "comfortable"]).optional(),
  playback_speed: z.union([z.literal(0.5), z.literal(0.75), z.literal(1), z.literal(1.25), z.literal(1.5), z.literal(1.75), z.literal(2)]).optional(),
  autoplay_next: z.boolean().optional(),
  read_on_scroll: z.boolean().optional(),
  show_ai_summaries: z.boolean().optional(),
  show_similar_articles: z.boolean().optional(),
  estimated_reading_time: z.boolean().optional(),
  resolved_language: z.unknown().optional(),
  country: z.unknown().optional(),
});

export function preferenceRoutes({ db }: Services) {
  const app = new Hono<AppEnv>();
  app.get("/", async (c) => c.json(await readPreferences(db, c.get("userId"))));
  app.patch("/", async (c) => {
    const userId = c.get("userId");
    const { resolved_language: _r, country: _c, ...patch } = await jsonBody(c, Patch);
    const row = await db.selectFrom("preferences").select("data").where("user_id", "=", userId).executeTakeFirst();
    const stored = row ? JSON.parse(row.data) : {};
    const next = JSON.stringify({ ...stored, ...patch });
    await db
      .insertInto("preferences")
      .values({ user_id: userId, data: next, updated_at: nowIso() })
      .onConflict((oc) => oc.column("user_id").doUpdateSet({ data: next, updated_at: nowIso() }))
      .execute();
    return c.json(await readPreferences(db, userId));
  });
  return app;
}
