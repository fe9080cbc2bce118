import { Hono } from "hono";
import { z } from "zod";
import {
  APP_LAYOUTS,
  ARTICLE_LAYOUTS,
  DATE_FORMATS,
  FEED_SORT_ORDERS,
  FONT_FAMILIES,
  FONT_SIZES,
  FONT_SPACINGS,
  GLANCE_VIEWS,
  LANGUAGES,
  PLAYBACK_SPEEDS,
  THEMES,
  TIME_FORMATS,
} from "../../../../contract/preferences.js";
import type { AppEnv } from "../../lib/app-env.js";
import type { Services } from "../../services.js";
import { jsonBody } from "../../lib/validate.js";
import { readPreferences, updatePreferences } from "../../reading/preferences.js";

/** What a client may change; `resolved_language` and `country` are the service's and are ignored. */
const Patch = z.object({
  theme: z.enum(THEMES).optional(),
  language: z.enum(LANGUAGES).nullable().optional(),
  date_format: z.enum(DATE_FORMATS).optional(),
  time_format: z.enum(TIME_FORMATS).optional(),
  show_article_thumbnails: z.boolean().optional(),
  show_feed_favicons: z.boolean().optional(),
  show_summaries: z.boolean().optional(),
  app_layout: z.enum(APP_LAYOUTS).optional(),
  glance_view: z.enum(GLANCE_VIEWS).optional(),
  article_layout: z.enum(ARTICLE_LAYOUTS).optional(),
  feed_sort_order: z.enum(FEED_SORT_ORDERS).optional(),
  social_feed_view: z.boolean().optional(),
  hide_muted: z.boolean().optional(),
  font_family: z.enum(FONT_FAMILIES).optional(),
  font_size: z.enum(FONT_SIZES).optional(),
  font_spacing: z.enum(FONT_SPACINGS).optional(),
  playback_speed: z.literal(PLAYBACK_SPEEDS).optional(),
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
    const { resolved_language: _r, country: _c, ...patch } = await jsonBody(c, Patch);
    return c.json(await updatePreferences(db, c.get("userId"), patch));
  });
  return app;
}
