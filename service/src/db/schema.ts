import type { ColumnType, Generated } from "kysely";

/**
 * Row types of the reading tables. Flags are integers (0/1) and times are ISO-8601 text so that the
 * same schema works on SQLite and PostgreSQL without dialect-specific types.
 */
export interface FeedRow {
  id: string;
  url: string;
  title: string;
  website: string | null;
  description: string | null;
  source_type: string;
  avatar_url: string | null;
  artist: string | null;
  language: string | null;
  etag: string | null;
  last_modified: string | null;
  last_fetched_at: string | null;
  last_update: string | null;
  error_count: number;
  last_error: string | null;
  history_capped: number;
  created_at: string;
  /** When a fetch last worked (a 304 counts). */
  last_success_at: string | null;
  /** When the refresher next fetches it; null means at its next run. */
  next_check_at: string | null;
  /** Since when every fetch failed; null while it works. */
  failing_since: string | null;
}

export interface ItemRow {
  id: string;
  feed_id: string;
  guid: string;
  item_type: string;
  title: string;
  canonical_url: string | null;
  author: string | null;
  published_at: string;
  summary: string | null;
  content: string | null;
  /** The body's plain text, which the full-text index holds instead of its markup. */
  search_text: string | null;
  media_url: string | null;
  audio_url: string | null;
  media_mime: string | null;
  artwork_url: string | null;
  duration_seconds: number | null;
  language: string | null;
  episode_number: number | null;
  explicit: number;
  /** JSON text: the platform the item comes from and what its card shows (handle, video id…). */
  platform_metadata: string | null;
  /** The extractive summary, made when the item is stored. */
  ai_summary: string | null;
  /** JSON text: every file the item carries, `[{url, type, length}]`. */
  enclosures: string | null;
  /** JSON text: the publisher's categories of the item, a list of names. */
  categories: string | null;
  /** Fingerprint of title, content and link; null for items stored before it was kept. */
  content_hash: string | null;
  created_at: string;
}

/**
 * The columns of an item that a reader's item records show (besides its id and feed). Triggers
 * raise versions and revisions when one of them changes, and the stories keep them between lists.
 */
export const SHOWN_ITEM_COLUMNS = [
  "item_type", "title", "canonical_url", "author", "published_at", "summary", "media_url", "audio_url", "media_mime",
  "artwork_url", "duration_seconds", "language", "episode_number", "explicit", "platform_metadata", "ai_summary",
] as const satisfies readonly (keyof ItemRow)[];

export interface SubscriptionRow {
  id: string;
  user_id: string;
  feed_id: string;
  title: string | null;
  folder_id: string | null;
  is_pinned: number;
  is_active: number;
  notify_on_new: number;
  playback_speed: number | null;
  newsletter_address: string | null;
  created_at: string;
  /** The address the feed had before it moved for good (a 301 or 308), until the reader has seen it. */
  moved_from: string | null;
  moved_at: string | null;
}

/**
 * One row per (user, item) of the user's subscriptions: read, saved and playback state, with the
 * item's feed, type and date copied in so that lists and unread counts are answered from one index.
 */
export interface UserItemRow {
  user_id: string;
  item_id: string;
  feed_id: string;
  item_type: string;
  published_at: string;
  is_read: number;
  is_saved: number;
  saved_at: string | null;
  notes: string | null;
  prefers_full_content: number;
  playback_position: number | null;
  last_played_at: string | null;
}

export interface FolderRow {
  id: string;
  user_id: string;
  name: string;
  parent_id: string | null;
  depth: number;
  is_pinned: number;
  created_at: string;
}

export interface TagRow {
  id: string;
  user_id: string;
  name: string;
  created_at: string;
}

export interface ItemTagRow {
  user_id: string;
  item_id: string;
  tag_id: string;
}

export interface PreferencesRow {
  user_id: string;
  data: string;
  updated_at: string;
}

export interface SavedSearchRow {
  id: string;
  user_id: string;
  name: string;
  query_data: string;
  created_at: string;
  updated_at: string;
}

export interface QueueRow {
  user_id: string;
  item_id: string;
  position: number;
  added_at: string;
}

export interface FeedCountRow {
  user_id: string;
  feed_id: string;
  item_type: string;
  total: number;
  unread: number;
}

export interface OpmlJobRow {
  id: string;
  user_id: string;
  type: string;
  filename: string | null;
  status: string;
  total_feeds: number;
  imported_feeds: number;
  failed_feeds: number;
  duplicate_feeds: number;
  failed_feeds_log: string;
  /** Subscriptions this import created, so a rollback removes exactly those. */
  subscription_ids: string;
  /** The feeds the job works through (JSON list of entries) and one letter per feed for its outcome. */
  feeds: string;
  outcomes: string;
  /** Why the job failed as a whole, when it did. */
  error: string | null;
  /**
   * The run of the job that may write it: a run taking the job over replaces it, and a run that
   * finds it replaced writes nothing more.
   */
  runner?: string | null;
  created_at: string;
  completed_at: string | null;
}

export interface WebhookRow {
  id: string;
  user_id: string;
  name: string | null;
  url: string;
  events: string;
  secret: string;
  is_active: number;
  disabled_reason: string | null;
  consecutive_failures: number;
  created_at: string;
  updated_at: string;
}

export interface WebhookDeliveryRow {
  id: string;
  webhook_id: string;
  event_id: string;
  event_type: string;
  payload: string;
  status: string;
  attempts: number;
  /** How many of the retry schedule's waits this delivery has used since it was last (re)sent. */
  retry_step: number;
  /** When the next retry is due while `status` is "pending"; null otherwise. */
  next_attempt_at: string | null;
  response_status: number | null;
  error: string | null;
  created_at: string;
  updated_at: string;
}

export interface IntegrationRow {
  user_id: string;
  service: string;
  config: string;
  needs_reconnect: number;
  created_at: string;
}

export interface FullContentRow {
  item_id: string;
  title: string | null;
  content: string;
  fetched_at: string;
}

export interface TranslationRow {
  item_id: string;
  target: string;
  /** "content" or "full_content": which text was translated. */
  basis: string;
  source_language: string | null;
  status: string;
  title: string | null;
  body: string | null;
  summary: string | null;
  truncated: number;
  error: string | null;
  created_at: string;
}

export interface NarrationRow {
  item_id: string;
  target: string;
  surface: string;
  file: string;
  /** "pending" while it is being made, "ready", or "failed" (with `error`). */
  status: string;
  error: string | null;
  duration_seconds: number | null;
  truncated: number;
  created_at: string;
  /** The reader whose request started the narration being made. */
  requested_by: string | null;
  /** Readers told when it becomes playable or fails, comma-separated (repeats are harmless). */
  listeners: string | null;
}

/** A story: articles of one event, grouped as they arrive. `key` is the id of its first article. */
export interface StoryRow {
  key: string;
  first_published_at: string;
  latest_published_at: string;
  /** The feed all its articles come from; null once several feeds tell it. */
  feed_id: string | null;
  /** JSON object: the story's strongest words and how often they occur in its articles. */
  terms: string;
  created_at: string;
}

/** The story an article belongs to. */
export interface StoryItemRow {
  item_id: string;
  story_key: string;
  /** Raised with every change of the columns of the item that its records show (see migration 0030). */
  item_revision: ColumnType<number, number | undefined, number>;
}

/** A story as one reader's own articles show it; kept by triggers (see migration 0023). */
export interface ReaderStoryRow {
  user_id: string;
  story_key: string;
  first_published_at: string;
  latest_published_at: string;
  /** The hour of `latest_published_at` (its first 13 characters), which the list is ordered by first. */
  latest_hour: string;
  /** How many of the reader's feeds tell the story. */
  source_count: number;
}

/** A session's recent identity check: sensitive changes are allowed until `confirmed_until`. */
export interface IdentityConfirmationRow {
  session_id: string;
  user_id: string;
  confirmed_until: string;
}

/** Raised by triggers whenever anything a reader's story list shows may have changed (see migration 0029). */
export interface ReaderVersionRow {
  user_id: string;
  version: number;
}

/** One window of a rate limit, counted in the database so that every instance shares it. */
export interface RateLimitRow {
  key: string;
  /** Milliseconds since the epoch. */
  window_start: number;
  count: number;
}

/** An alert raised for a reader on PostgreSQL, kept briefly so every instance can read it. */
export interface AlertEventRow {
  id: Generated<number>;
  user_id: string;
  /** The reader's own sequence: the order their alerts are delivered in. */
  seq: number;
  name: string;
  /** JSON. */
  payload: string;
  created_at: string;
}

export interface AlertSequenceRow {
  user_id: string;
  seq: number;
}

/** This service's subscription at the hub of a feed that announces one. */
export interface WebsubSubscriptionRow {
  feed_id: string;
  hub: string;
  topic: string;
  /** The unguessable last part of the callback address the hub calls. */
  callback_id: string;
  /** The HMAC key the hub signs content with, sealed; null until the first request. */
  secret: string | null;
  /** "idle" (not subscribed), "subscribing" (asked, awaiting the hub), "active", "denied", "unsubscribing". */
  state: string;
  /** When the hub's lease ends; null while there is none. */
  lease_ends_at: string | null;
  /** When the next request to the hub is due (a subscription, a renewal, a retry). */
  next_action_at: string;
  /** While set and in the future, one instance is making that request. */
  claimed_until: string | null;
  /** Why the hub denied the subscription or the last request failed. */
  reason: string | null;
  updated_at: string;
}

export interface Tables {
  websub_subscriptions: WebsubSubscriptionRow;
  rate_limits: RateLimitRow;
  alert_events: AlertEventRow;
  alert_sequences: AlertSequenceRow;
  identity_confirmations: IdentityConfirmationRow;
  reader_versions: ReaderVersionRow;
  stories: StoryRow;
  story_items: StoryItemRow;
  reader_stories: ReaderStoryRow;
  narrations: NarrationRow;
  full_contents: FullContentRow;
  translations: TranslationRow;
  integrations: IntegrationRow;
  webhooks: WebhookRow;
  webhook_deliveries: WebhookDeliveryRow;
  opml_jobs: OpmlJobRow;
  feed_counts: FeedCountRow;
  feeds: FeedRow;
  items: ItemRow;
  subscriptions: SubscriptionRow;
  user_items: UserItemRow;
  folders: FolderRow;
  tags: TagRow;
  item_tags: ItemTagRow;
  preferences: PreferencesRow;
  saved_searches: SavedSearchRow;
  playback_queue: QueueRow;
}
