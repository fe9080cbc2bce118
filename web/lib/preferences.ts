// The preference record as the pages see it: its defaults (used while it
// loads and for missing fields), the rule for "changed", and the reader's
// text size and line height.

export type Theme = "light" | "dark" | "system";
export type FontFamily = "atkinson" | "inter" | "literata" | "georgia" | "opendyslexic" | "mono";
export type FontSize = "xs" | "s" | "m" | "l" | "xl";
export type FontSpacing = "compact" | "normal" | "comfortable";
export type Language = "en" | "es" | "fr" | "de" | "it" | "pt" | "ru" | "zh" | "ja" | "ko";

export interface Preferences {
  theme: Theme;
  language: Language | null;
  resolved_language: string;
  country: string | null;
  date_format: "relative" | "absolute";
  time_format: "12h" | "24h";
  show_article_thumbnails: boolean;
  show_feed_favicons: boolean;
  show_summaries: boolean;
  app_layout: "split" | "focus";
  glance_view: "stories" | "briefing";
  article_layout: "grid" | "list" | "magazine";
  feed_sort_order: "recent_first" | "alphabetical";
  social_feed_view: boolean;
  hide_muted: boolean;
  font_family: FontFamily;
  font_size: FontSize;
  font_spacing: FontSpacing;
  playback_speed: number;
  autoplay_next: boolean;
  read_on_scroll: boolean;
  show_ai_summaries: boolean;
  show_similar_articles: boolean;
  estimated_reading_time: boolean;
}

export const DEFAULT_PREFERENCES: Preferences = {
  theme: "system",
  language: "en",
  resolved_language: "en",
  country: null,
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

/**
 * The record laid over the defaults, keys in the defaults' order. Both the
 * edited copy and the baseline it is compared with are built this way, so a
 * field the service left out does not count as an edit by itself.
 */
export function withDefaults(record: Partial<Preferences> | null | undefined): Preferences {
  const merged = { ...DEFAULT_PREFERENCES };
  if (record) {
    for (const key of Object.keys(DEFAULT_PREFERENCES) as (keyof Preferences)[]) {
      const value = record[key];
      if (value !== undefined) (merged as Record<string, unknown>)[key] = value;
    }
    // Unknown fields are kept: the whole copy is sent back on save.
    for (const [key, value] of Object.entries(record)) {
      if (!(key in merged)) (merged as Record<string, unknown>)[key] = value;
    }
  }
  return merged;
}

/** True when the edited copy differs from the loaded record, compared as JSON. */
export function isChanged(edited: Preferences, loaded: Preferences): boolean {
  return JSON.stringify(edited) !== JSON.stringify(loaded);
}

/** The fields whose value differs between the two copies. */
export function changedFields(edited: Preferences, loaded: Preferences): Partial<Preferences> {
  const changes: Record<string, unknown> = {};
  for (const key of Object.keys(edited) as (keyof Preferences)[]) {
    if (JSON.stringify(edited[key]) !== JSON.stringify(loaded[key])) changes[key] = edited[key];
  }
  return changes as Partial<Preferences>;
}

/** The reader body's text size in rem; a missing or unknown value counts as "s". */
export function readerFontSizeRem(size: string | null | undefined): number {
  switch (size) {
    case "xs":
      return 0.875;
    case "m":
      return 1.125;
    case "l":
      return 1.25;
    case "xl":
      return 1.5;
    default:
      return 1;
  }
}

/** The reader's smaller texts, one step down the scale. */
export function readerSmallFontSizeRem(size: string | null | undefined): number {
  switch (size) {
    case "xs":
    case "s":
      return 0.75;
    case "l":
      return 1;
    case "xl":
      return 1.125;
    default:
      return 0.875;
  }
}

export function readerLineHeight(spacing: string | null | undefined): number {
  switch (spacing) {
    case "compact":
      return 1.25;
    case "comfortable":
      return 1.625;
    default:
      return 1.5;
  }
}
