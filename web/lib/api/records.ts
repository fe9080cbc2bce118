// The service's wire records as the pages read them, declared once. Screens
// and stores import these types instead of describing answers ad hoc; a field
// the service may leave out is optional, one it sends as null says so. The
// item, subscription and folder records are declared with the service in the
// shared contract.

import type { FolderRecord } from "@contract/folder-record";
import type { ItemDetailRecord, ItemFeedRecord, ItemRecord } from "@contract/item-record";
import type { SubscriptionRecord } from "@contract/subscription-record";

export type { PlatformMetadata } from "@contract/item-record";

export type SourceType = "podcast" | "newsletter" | (string & {});

/**
 * The subscription record as the pages read it. Stores patch it in place and
 * build it from partial answers, so beyond its identity, title and unread
 * count any field may be missing.
 */
export type Subscription = Pick<SubscriptionRecord, "id" | "title" | "unread_count"> &
  Partial<Omit<SubscriptionRecord, "source_type">> & { source_type?: SourceType };

/** The folder record as the pages read it: beyond its place in the tree and its count any field may be missing. */
export type Folder = Pick<FolderRecord, "id" | "name" | "parent_id" | "unread_count"> & Partial<FolderRecord>;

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
