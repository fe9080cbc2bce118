// The service's wire records as the pages read them, declared once. Screens
// and stores import these types instead of describing answers ad hoc; a field
// the service may leave out is optional, one it sends as null says so. The
// item record is declared with the service in the shared contract.

import type { ItemDetailRecord, ItemFeedRecord, ItemRecord } from "@contract/item-record";

export type { PlatformMetadata } from "@contract/item-record";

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
  /** Why the last refresh failed, in words for the reader; null while the feed works. */
  last_error?: string | null;
  /** Failed refreshes in a row. */
  error_count?: number;
  /** When a refresh last worked. */
  last_success_at?: string | null;
  /** Since when every refresh failed; null while the feed works. */
  failing_since?: string | null;
  /** When the service next checks the feed; null means at its next run. */
  next_check_at?: string | null;
  /** The address the feed had before it moved for good, until the reader dismisses the notice. */
  moved_from?: string | null;
  moved_at?: string | null;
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

/** A feed an item belongs to, as the pages read it: only its id is sure to be there. */
export type ItemFeed = Pick<ItemFeedRecord, "id"> & Partial<ItemFeedRecord>;

/**
 * The item record as the pages read it. Records reach the pages from several
 * answers and from caches patched in place, so beyond its identity and state
 * any field may be missing.
 */
export type Item = Pick<ItemRecord, "id" | "item_type" | "title" | "is_read" | "is_saved"> &
  Partial<Omit<ItemDetailRecord, "feeds">> & { feeds: ItemFeed[] };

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
