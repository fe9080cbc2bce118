// The item record as the service answers it in item lists, search hits, stories and
// GET /items/<id>. The service builds its answers with this type and the web app reads them with
// it, so a field renamed or retyped on one side stops the other side's type check.

/** A feed an item belongs to; the first of an item's feeds is its subscription. */
export interface ItemFeedRecord {
  /** The reader's subscription to the feed, or the feed itself when the reader has none. */
  id: string;
  feed_id: string;
  title: string | null;
  /** "podcast", "newsletter" or another value for web feeds. */
  source_type: string;
  avatar_url: string | null;
  website: string | null;
}

export interface ItemTagRecord {
  id: string;
  name: string;
}

/** What the platform an item comes from says about it (video ids, handles, counts). */
export interface PlatformMetadata {
  youtube?: { video_id?: string; [extra: string]: unknown };
  vimeo?: { video_id?: string; [extra: string]: unknown };
  video?: { video_url?: string; [extra: string]: unknown };
  telegram?: Record<string, unknown>;
  mastodon?: Record<string, unknown>;
  bluesky?: Record<string, unknown>;
  [platform: string]: unknown;
}

/** A file an item carries (podcast audio, a video, a document), as its feed describes it. */
export interface ItemEnclosure {
  url: string;
  /** Media type, lower case; null when the feed states none. */
  type: string | null;
  /** Size in bytes; null when unknown. */
  length: number | null;
}

/** A chapter of an episode, starting `start_time` seconds in. */
export interface ItemChapter {
  title?: string;
  start_time?: number;
}

export interface ItemRecord {
  id: string;
  item_type: "article" | "episode";
  title: string | null;
  canonical_url: string | null;
  author: string | null;
  published_at: string | null;
  is_read: boolean;
  is_saved: boolean;
  saved_at: string | null;
  /** An item from outside the reader's subscriptions, found by a search beyond the library. */
  is_global: boolean;
  subscription_id: string | null;
  feeds: ItemFeedRecord[];
  ai_summary: string | null;
  /** "extractive" when the AI summary quotes the article's own sentences. */
  ai_summary_kind: "extractive" | null;
  summary: string | null;
  media_url: string | null;
  audio_url: string | null;
  media_mime: string | null;
  /** Episodes: the show's picture for this episode, its number and rating. */
  artwork_url: string | null;
  duration_seconds: number | null;
  episode_number: number | null;
  explicit: boolean;
  playback_position: number;
  last_played_at: string | null;
  platform_metadata: PlatformMetadata | null;
  prefers_full_content: boolean;
  notes: string | null;
  tags: ItemTagRecord[];
  language: string | null;
  /**
   * Every file the item carries, and the publisher's own categories of it (not the reader's
   * `tags`). In item lists, search hits and GET /items/<id>; story lists leave them out.
   */
  enclosures?: ItemEnclosure[];
  categories?: string[];
  /** Episodes: chapter marks, when the feed names them (the reference service names none). */
  chapters?: ItemChapter[];
  /** HTML; only in answers about one item and in lists asked for with `include_content`. */
  content?: string | null;
}

/** GET /items/<id>: the record with its content and what the reader offers beside it. */
export interface ItemDetailRecord extends ItemRecord {
  content: string | null;
  suggested_tags: string[];
  /** Why the page's own text could not be fetched for an item read in full. */
  full_content_error?: string;
}
