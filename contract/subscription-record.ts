// The subscription record as the service answers it in the sidebar, the subscription list and
// GET /subscriptions/<id>. The service builds its answers with this type and the web app reads
// them with it, so a field renamed or retyped on one side stops the other side's type check.

export interface SubscriptionRecord {
  id: string;
  feed_id: string;
  title: string;
  website: string | null;
  feed_url: string;
  source_type: string;
  unread_count: number;
  folder_id: string | null;
  is_pinned: boolean;
  is_active: boolean;
  notify_on_new: boolean;
  last_update: string | null;
  newsletter_address: string | null;
  playback_speed: number | null;
  history_capped: boolean;
  artist: string | null;
  avatar_url: string | null;
  description: string | null;
  /** Why the last refresh failed, in words; null while the feed works. */
  last_error: string | null;
  error_count: number;
  /** When a refresh last worked. */
  last_success_at: string | null;
  /** When the feed is next checked (later while it fails); null means at the next run. */
  next_check_at: string | null;
  /** Since when every refresh failed; null while it works. */
  failing_since: string | null;
  /** The address the feed had before it moved for good, and when it moved. */
  moved_from: string | null;
  moved_at: string | null;
  created_at: string;
}
