// The service's wire records as the pages read them, declared once. Screens
// and stores import these types instead of describing answers ad hoc; a field
// the service may leave out is optional, one it sends as null says so.

export type SourceType = "podcast" | "newsletter" | (string & {});

export interface Subscription {
  id: string;
  title: string;
  website?: string | null;
  /** "podcast", "newsletter" or another value for web feeds. */
  source_type?: SourceType;
  unread_count: number;
  folder_id?: string | null;
  is_pinned?: boolean;
  /** False when the subscription is muted. */
  is_active?: boolean;
  notify_on_new?: boolean;
  last_update?: string | null;
  newsletter_address?: string | null;
  playback_speed?: number | null;
  history_capped?: boolean;
  artist?: string | null;
  avatar_url?: string | null;
}

export interface Folder {
  id: string;
  name: string;
  parent_id: string | null;
  depth?: number;
  is_pinned?: boolean;
  unread_count: number;
}

export interface Tag {
  id: string;
  name: string;
}

export interface SidebarSummary {
  subscriptions: Subscription[];
  folders: Folder[];
  subscription_count: number;
  total_unread: number;
}

/** A feed an item belongs to; the first of an item's feeds is its subscription. */
export interface ItemFeed {
  id: string;
  title?: string | null;
  source_type?: SourceType;
  avatar_url?: string | null;
  website?: string | null;
  [extra: string]: unknown;
}

export interface PlatformMetadata {
  youtube?: { video_id?: string; [extra: string]: unknown };
  vimeo?: { video_id?: string; [extra: string]: unknown };
  video?: { video_url?: string; [extra: string]: unknown };
  telegram?: Record<string, unknown>;
  mastodon?: Record<string, unknown>;
  bluesky?: Record<string, unknown>;
}

export interface Item {
  id: string;
  item_type: "article" | "episode";
  title: string | null;
  canonical_url?: string | null;
  author?: string | null;
  published_at?: string | null;
  is_read: boolean;
  is_saved: boolean;
  /** An item from outside the user's subscriptions, found by a global search. */
  is_global?: boolean;
  feeds: ItemFeed[];
  summary?: string | null;
  content?: string | null;
  ai_summary?: string | null;
  media_url?: string | null;
  audio_url?: string | null;
  duration_seconds?: number | null;
  playback_position?: number | null;
  platform_metadata?: PlatformMetadata | null;
  prefers_full_content?: boolean;
  notes?: string | null;
  tags?: Tag[];
  language?: string | null;
  /** Episodes: the show's picture for this episode, its media type, number and rating. */
  artwork_url?: string | null;
  media_mime?: string | null;
  episode_number?: number | null;
  explicit?: boolean;
  last_played_at?: string | null;
  saved_at?: string | null;
  subscription_id?: string | null;
  [extra: string]: unknown;
}

export interface Pagination {
  has_more: boolean;
  next_cursor: string | null;
  total?: number;
}

export interface ItemPage {
  data: Item[];
  pagination: Pagination;
}

export interface Story {
  cluster_key: string;
  items: Item[];
  [headline: string]: unknown;
}

export interface ErrorBody {
  error?: string;
  message?: string;
  detail?: string;
  details?: unknown;
}

/** The spoken version of an article (POST and GET /items/<id>/tts). */
export interface AudioVersion {
  status: "ready" | "pending" | "failed" | (string & {});
  url?: string | null;
  duration_seconds?: number | null;
  surface?: "content" | "full_content" | null;
  truncated?: boolean;
  target_language?: string | null;
}

/** One entry of the "Up Next" queue (GET /playback-queue), in the user's order. */
export interface QueueEntry {
  item_id: string;
  item_type: "article" | "episode";
  title: string | null;
  audio_url: string | null;
  artwork_url?: string | null;
  media_mime?: string | null;
  duration_seconds?: number | null;
  playback_position?: number | null;
  subscription_id?: string | null;
  subscription_title?: string | null;
  tts_surface?: "content" | "full_content" | null;
  tts_status?: "ready" | "pending" | "failed" | null | (string & {});
  position?: number;
  is_played?: boolean;
}

export interface QueuePage {
  data: QueueEntry[];
}

/** The service's answer to a progress report. */
export interface PlaybackProgress {
  item_id: string;
  playback_position: number;
  duration_seconds?: number | null;
  is_read?: boolean;
}
