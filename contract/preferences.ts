// The preference record of /user/preferences: the values each field takes and the defaults every
// reader of the record assumes for a field that is missing. The service lays a new account's
// record over these defaults, and the pages use them while the record loads.

export const THEMES = ["light", "dark", "system"] as const;
export const LANGUAGES = ["en", "es", "fr", "de", "it", "pt", "ru", "zh", "ja", "ko"] as const;
export const DATE_FORMATS = ["relative", "absolute"] as const;
export const TIME_FORMATS = ["12h", "24h"] as const;
export const APP_LAYOUTS = ["split", "focus"] as const;
export const GLANCE_VIEWS = ["stories", "briefing"] as const;
export const ARTICLE_LAYOUTS = ["grid", "list", "magazine"] as const;
export const FEED_SORT_ORDERS = ["recent_first", "alphabetical"] as const;
export const FONT_FAMILIES = ["atkinson", "inter", "literata", "georgia", "opendyslexic", "mono"] as const;
export const FONT_SIZES = ["xs", "s", "m", "l", "xl"] as const;
export const FONT_SPACINGS = ["compact", "normal", "comfortable"] as const;
export const PLAYBACK_SPEEDS = [0.5, 0.75, 1, 1.25, 1.5, 1.75, 2] as const;

export type Theme = (typeof THEMES)[number];
export type Language = (typeof LANGUAGES)[number];
export type FontFamily = (typeof FONT_FAMILIES)[number];
export type FontSize = (typeof FONT_SIZES)[number];
export type FontSpacing = (typeof FONT_SPACINGS)[number];

export interface Preferences {
  theme: Theme;
  /** Null when the user has not chosen one; the service then decides `resolved_language`. */
  language: Language | null;
  resolved_language: string;
  country: string | null;
  date_format: (typeof DATE_FORMATS)[number];
  time_format: (typeof TIME_FORMATS)[number];
  show_article_thumbnails: boolean;
  show_feed_favicons: boolean;
  show_summaries: boolean;
  app_layout: (typeof APP_LAYOUTS)[number];
  glance_view: (typeof GLANCE_VIEWS)[number];
  article_layout: (typeof ARTICLE_LAYOUTS)[number];
  feed_sort_order: (typeof FEED_SORT_ORDERS)[number];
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

export const DEFAULT_PREFERENCES: Readonly<Preferences> = Object.freeze({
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
});
