import type { DB } from "../db/database.js";

/** The reading and display settings of an account, with the defaults the pages assume. */
export const DEFAULT_PREFERENCES = {
  theme: "system",
  language: null as string | null,
  resolved_language: "en",
  country: null as string | null,
  date_format: "relative",
  time_format: "12h",
  show_article_thumbnails: true,
  show_feed_favicons: true,
  show_summaries: true,
  app_layout: "split",
  glance_view: "stories",
  article_layout: "magazine",
  feed_sort_order: "recent_first",
  social_feed_view: true,
  hide_muted: false,
  font_family: "atkinson",
  font_size: "m",
  font_spacing: "normal",
  playback_speed: 1,
  autoplay_next: false,
  read_on_scroll: false,
  show_ai_summaries: true,
  show_similar_articles: true,
  estimated_reading_time: true,
};

export async function readPreferences(db: DB, userId: string) {
  const row = await db.selectFrom("preferences").select("data").where("user_id", "=", userId).executeTakeFirst();
  const stored = row ? (JSON.parse(row.data) as Record<string, unknown>) : {};
  const merged = { ...DEFAULT_PREFERENCES, ...stored };
  merged.resolved_language = (stored.language as string | undefined) ?? "en";
  return merged;
}
