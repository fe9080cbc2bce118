import type { DB } from "../db/database.js";
import type { FeedRow, ItemRow } from "../db/schema.js";
import type { EventHub } from "../events/hub.js";
import { nowIso } from "../lib/validate.js";
import { FetchError, type FeedFetcher } from "./fetcher.js";
import { storeItems, upsertFeed } from "./library.js";
import { readFetchedFeed } from "./intake.js";
import { pruneFeed } from "./retention.js";
import { errorText, logger } from "../lib/logger.js";
import type { Workers } from "../workers/pool.js";

/**
 * Where the refresher reports each new item by its kind (the webhook dispatcher, in the service).
 * Declared here, where it is used, so feeds never depend on the webhooks that listen to them.
 */
export interface NewItemListener {
  emit(userId: string, eventType: "article.new" | "episode.new" | "newsletter.new", data: unknown): void;
}

export interface RefreshSummary {
  feeds: number;
  newItems: number;
  failed: number;
}

/**
 * Fetches subscribed feeds on a schedule with conditional requests, stores new items for every
 * subscriber and tells connected clients what arrived. A failing feed keeps its error text and a
 * failure count; the next success clears them. Feeds that grew lose their oldest items beyond what
 * a feed keeps (feeds/retention.ts) after each run.
 */
export class Refresher {
  private timer: NodeJS.Timeout | null = null;
  private first: NodeJS.Timeout | null = null;
  private running: Promise<RefreshSummary> | null = null;

  constructor(
    private readonly db: DB,
    private readonly fetcher: FeedFetcher,
    private readonly workers: Workers,
    private readonly hub: EventHub,
    private readonly webhooks: NewItemListener | null = null,
  ) {}

  start(minutes: number) {
    if (minutes <= 0 || this.timer) return;
    const run = () => void this.refreshAll().catch((e) => logger.error({ err: e }, "refresh failed"));
    this.timer = setInterval(run, minutes * 60_000);
    this.timer.unref();
    // Catch up soon after a start instead of waiting a whole period.
    this.first = setTimeout(run, 30_000);
    this.first.unref();
  }

  stop() {
    if (this.timer) clearInterval(this.timer);
    if (this.first) clearTimeout(this.first);
    this.timer = null;
    this.first = null;
  }

  /** Resolves once no refresh is running. */
  async idle() {
    await this.running?.catch(() => undefined);
  }

  /** Refreshes every feed that has a subscriber; concurrent calls share one run. */
  refreshAll(): Promise<RefreshSummary> {
    this.running ??= this.runAll().finally(() => {
      this.running = null;
    });
    return this.running;
  }

  private async runAll(): Promise<RefreshSummary> {
    const feeds = (await this.db
      .selectFrom("feeds")
      .selectAll()
      .where("id", "in", this.db.selectFrom("subscriptions").select("feed_id"))
      .where("source_type", "!=", "newsletter")
      .execute()) as FeedRow[];
    const summary: RefreshSummary = { feeds: feeds.length, newItems: 0, failed: 0 };
    const arrived: { feed: FeedRow; items: ItemRow[] }[] = [];
    // A few at a time: enough to be quick, few enough not to hammer anyone.
    const queue = [...feeds];
    const worker = async () => {
      for (let feed = queue.shift(); feed; feed = queue.shift()) {
        try {
          const items = await this.refreshFeed(feed);
          if (items.length) arrived.push({ feed, items });
          summary.newItems += items.length;
        } catch {
          summary.failed++;
        }
      }
    };
    await Promise.all(Array.from({ length: 4 }, worker));
    await this.announce(arrived);
    for (const { feed } of arrived) {
      await pruneFeed(this.db, feed.id).catch((e) => logger.error(`pruning feed ${feed.id} failed: ${errorText(e)}`));
    }
    return summary;
  }

  /** Fetches one feed; answers the items that were new. Records the error state on failure. */
  async refreshFeed(feed: FeedRow): Promise<ItemRow[]> {
    try {
      const res = await this.fetcher.fetch(feed.url, { etag: feed.etag, lastModified: feed.last_modified });
      if (res.status === 304) {
        await this.db.updateTable("feeds").set({ last_fetched_at: nowIso(), error_count: 0, last_error: null }).where("id", "=", feed.id).execute();
        return [];
      }
      if (res.status >= 400) throw new FetchError(`status ${res.status}`, res.status);
      const parsed = await readFetchedFeed({ db: this.db, workers: this.workers }, feed.url, res);
      const stored = await upsertFeed(this.db, feed.url, parsed);
      const items = await storeItems(this.db, stored, parsed.items);
      await this.db
        .updateTable("feeds")
        .set({ etag: res.etag, last_modified: res.lastModified, last_fetched_at: nowIso(), error_count: 0, last_error: null })
        .where("id", "=", feed.id)
        .execute();
      return items;
    } catch (err) {
      await this.db
        .updateTable("feeds")
        .set({ last_fetched_at: nowIso(), error_count: feed.error_count + 1, last_error: (err as Error).message })
        .where("id", "=", feed.id)
        .execute();
      throw err;
    }
  }

  /** One `new_articles` event per user, keyed by subscription, and a push for feeds with alerts on. */
  async announce(arrived: { feed: FeedRow; items: ItemRow[] }[]) {
    if (arrived.length === 0) return;
    const byFeed = new Map(arrived.map((a) => [a.feed.id, a]));
    const subs = await this.db
      .selectFrom("subscriptions")
      .select(["id", "user_id", "feed_id", "notify_on_new", "title"])
      .where("feed_id", "in", [...byFeed.keys()])
      .execute();
    const perUser = new Map<string, Record<string, { count: number; last_update: string }>>();
    for (const s of subs) {
      const a = byFeed.get(s.feed_id)!;
      const last = a.items.reduce((m, i) => (i.published_at > m ? i.published_at : m), "");
      const entry = perUser.get(s.user_id) ?? {};
      entry[s.id] = { count: a.items.length, last_update: last };
      perUser.set(s.user_id, entry);
      if (this.webhooks) {
        const type = a.feed.source_type === "newsletter" ? "newsletter.new" : a.feed.source_type === "podcast" ? "episode.new" : "article.new";
        for (const item of a.items) {
          this.webhooks.emit(s.user_id, type, { item_id: item.id, title: item.title, url: item.canonical_url, subscription_id: s.id, published_at: item.published_at });
        }
      }
      if (s.notify_on_new) {
        const title = s.title ?? a.feed.title;
        const body = a.items.length === 1 ? a.items[0].title : `${a.items.length} new items`;
        this.hub.publish(s.user_id, "push_notification", { title, body, subscription_id: s.id });
      }
    }
    for (const [userId, payload] of perUser) this.hub.publish(userId, "new_articles", payload);
  }
}
