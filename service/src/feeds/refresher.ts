import type { DB } from "../db/database.js";
import type { FeedRow, ItemRow } from "../db/schema.js";
import type { EventHub } from "../events/hub.js";
import { systemClock, type Clock } from "../lib/clock.js";
import { isPostgres } from "../db/dialect.js";
import type { JobQueue } from "../lib/job-queue.js";
import { runKeyedLimited } from "../lib/keyed-limit.js";
import { KeyedSlots } from "../lib/slots.js";
import { FetchError, type FeedFetcher, type FetchResult } from "./fetcher.js";
import { NOT_A_FEED } from "./discovery.js";
import { failureWords, notAFeedWords } from "./failure-words.js";
import { findFeed, moveFeed, storeItems, upsertFeed } from "./library.js";
import { FeedReadError, readFetchedFeed } from "./intake.js";
import { pruneFeed } from "./retention.js";
import { errorText, logger } from "../lib/logger.js";
import type { FeedWorkers } from "./feed-reading.js";
import type { NewItemListener } from "./new-items.js";

/** Which feeds a hub pushes now (the WebSub subscriber): those are polled only as a safety net. */
export interface PushedFeeds {
  pushed(feedId: string): Promise<boolean>;
}

/**
 * How often a feed whose hub pushes its updates is still fetched: once a day, in case the hub
 * missed a publication or quietly dropped the subscription. A lease that lapses restores the
 * ordinary period at once.
 */
export const PUSHED_POLL_MS = 24 * 60 * 60_000;

export interface RefreshSummary {
  feeds: number;
  newItems: number;
  failed: number;
}

/** How the refresher paces itself; the defaults are what the service runs with. */
export interface RefresherOptions {
  clock?: Clock;
  /** Minutes between checks of a working feed; 0 checks it at every run. */
  periodMinutes?: number;
  /** Fetches at once in a run, and at once to any one host. */
  concurrency?: number;
  perHost?: number;
}

/** The queued job that refreshes one feed. */
export const REFRESH_JOB = "feed-refresh";
/**
 * How long a claimed feed is held before it counts as due again, should its job be lost before it
 * ran (the instance that claimed it died before queueing it).
 */
const CLAIM_HOLD_MS = 10 * 60_000;
/** Feeds claimed by one run of the schedule; the rest wait for the next minute. */
const CLAIM_BATCH = 2000;

/** A failing feed waits at least this long before the next try, doubling up to a day. */
const BACKOFF_BASE_MS = 15 * 60_000;
const BACKOFF_MAX_MS = 24 * 60 * 60_000;
/** The longest pause a site's Retry-After may ask for; anything longer is taken as this. */
const RETRY_AFTER_MAX_MS = 7 * 24 * 60 * 60_000;

/**
 * The wait a `Retry-After` value asks for (whole seconds or an HTTP date), in milliseconds; null
 * when it says nothing usable.
 */
export function retryAfterMs(value: string | null, now: number): number | null {
  if (!value) return null;
  const text = value.trim();
  const ms = /^\d+$/.test(text) ? Number(text) * 1000 : Date.parse(text) - now;
  return Number.isFinite(ms) ? Math.min(Math.max(ms, 0), RETRY_AFTER_MAX_MS) : null;
}

/** The wait before the next try of a feed that failed `failures` times in a row. */
export function backoffMs(failures: number, periodMs: number): number {
  const base = Math.max(periodMs, BACKOFF_BASE_MS);
  return Math.min(base * 2 ** Math.max(0, Math.min(failures - 1, 20)), BACKOFF_MAX_MS);
}

/** A failed refresh with how long the site asked to be left alone, when it did. */
class RefreshFailure extends Error {
  constructor(
    readonly cause: unknown,
    readonly deferMs: number | null,
  ) {
    super(cause instanceof Error ? cause.message : String(cause));
  }
}

/**
 * Fetches subscribed feeds on a schedule and stores new items for every subscriber, politely: one
 * fetch per address for all its subscribers, conditional requests (a 304 stores nothing and keeps
 * the validators), a few fetches per host at a time, a failing feed tried again later and later,
 * and a site's `Retry-After` on 429 and 503 obeyed. A feed that moved for good (301, 308) is
 * fetched at its new address from then on and its subscribers are told. Each feed keeps when it
 * last worked, why it last failed (in words a reader can act on), since when it fails and when it
 * is next checked. Feeds that grew lose their oldest items beyond what a feed keeps
 * (feeds/retention.ts) after each run.
 */
export class Refresher {
  private timer: NodeJS.Timeout | null = null;
  private first: NodeJS.Timeout | null = null;
  private running: Promise<RefreshSummary> | null = null;
  private readonly clock: Clock;
  private readonly periodMs: number;
  private readonly limits: { total: number; perKey: number };
  /** The per-host limit across the refresh jobs this instance runs at once. */
  private readonly hosts: KeyedSlots;
  private jobs: JobQueue | null = null;
  private push: PushedFeeds | null = null;

  constructor(
    private readonly db: DB,
    private readonly fetcher: FeedFetcher,
    private readonly workers: FeedWorkers,
    private readonly hub: EventHub,
    private readonly webhooks: NewItemListener | null = null,
    opts: RefresherOptions = {},
  ) {
    this.clock = opts.clock ?? systemClock;
    this.periodMs = (opts.periodMinutes ?? 0) * 60_000;
    this.limits = { total: opts.concurrency ?? 8, perKey: opts.perHost ?? 2 };
    this.hosts = new KeyedSlots(this.limits.perKey);
  }

  /**
   * Refreshes feeds as jobs of the queue from now on: the schedule claims the due feeds and queues
   * one job per feed, which whichever instance is free runs.
   */
  async useQueue(jobs: JobQueue) {
    await jobs.work<{ feedId: string }>(REFRESH_JOB, (data) => this.refreshJob(data.feedId), {
      concurrency: this.limits.total,
      // Renewed while the refresh runs: a dead instance's feed is refreshed elsewhere within a minute.
      expireInSeconds: 60,
      oneWaitingPerKey: true,
    });
    this.jobs = jobs;
  }

  /** Polls feeds whose updates are pushed only once a day from now on. */
  usePush(push: PushedFeeds) {
    this.push = push;
  }

  start(minutes: number, scheduleSeconds?: number) {
    if (minutes <= 0 || this.timer) return;
    const run = () => void this.scheduleDue().catch((e) => logger.error({ err: e }, "refresh failed"));
    // Each feed has its own next check (later while it fails); a run every minute fetches those due.
    const everyMs = scheduleSeconds ? scheduleSeconds * 1000 : Math.min(minutes, 1) * 60_000;
    this.timer = setInterval(run, everyMs);
    this.timer.unref();
    // Catch up soon after a start instead of waiting a whole period.
    this.first = setTimeout(run, Math.min(everyMs, 30_000));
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

  /**
   * Claims the feeds whose next check has come and queues a refresh job for each; answers how many
   * it claimed. A claim moves the feed's next check on in the same statement that finds it, and
   * rows another instance is claiming are skipped, so however many instances run their schedule
   * at once, each due feed is claimed by one of them, once. Without a queue it refreshes them here.
   */
  async scheduleDue(): Promise<number> {
    if (!this.jobs) return (await this.refreshAll({ dueOnly: true })).feeds;
    const ids = await this.claimDue();
    for (const id of ids) await this.jobs.send(REFRESH_JOB, { feedId: id }, { key: id });
    return ids.length;
  }

  private async claimDue(): Promise<string[]> {
    const now = this.clock.now();
    const nowIso = new Date(now).toISOString();
    const due = this.db
      .selectFrom("feeds")
      .select("id")
      .where("id", "in", this.db.selectFrom("subscriptions").select("feed_id"))
      .where("source_type", "!=", "newsletter")
      .where((eb) => eb.or([eb("next_check_at", "is", null), eb("next_check_at", "<=", nowIso)]))
      .orderBy("next_check_at")
      .limit(CLAIM_BATCH)
      .$if(isPostgres(this.db), (q) => q.forUpdate().skipLocked());
    const rows = await this.db
      .updateTable("feeds")
      .set({ next_check_at: new Date(now + Math.max(CLAIM_HOLD_MS, this.periodMs)).toISOString() })
      .where("id", "in", due)
      // Checked again on the row itself: a claim that committed meanwhile leaves it not due.
      .where((eb) => eb.or([eb("next_check_at", "is", null), eb("next_check_at", "<=", nowIso)]))
      .returning("id")
      .execute();
    return rows.map((r) => r.id);
  }

  /** One queued refresh: the feed, then its subscribers told and its oldest items pruned. */
  private async refreshJob(feedId: string) {
    const feed = (await this.db.selectFrom("feeds").selectAll().where("id", "=", feedId).executeTakeFirst()) as FeedRow | undefined;
    if (!feed) return;
    await this.hosts.use(hostOf(feed.url), async () => {
      // A failure is kept on the feed (its last error, its next try): the job itself is done.
      const items = await this.refreshFeed(feed).catch(() => [] as ItemRow[]);
      if (items.length === 0) return;
      const into = await this.storedIn(feed, items);
      await this.announce([{ feed: into, items }]);
      await pruneFeed(this.db, into.id).catch((e) => logger.error(`pruning feed ${into.id} failed: ${errorText(e)}`));
    });
  }

  /**
   * Refreshes every feed that has a subscriber, or with `dueOnly` those whose next check has come
   * (what the schedule runs); concurrent calls share one run.
   */
  refreshAll(opts: { dueOnly?: boolean } = {}): Promise<RefreshSummary> {
    this.running ??= this.runAll(opts.dueOnly ?? false).finally(() => {
      this.running = null;
    });
    return this.running;
  }

  private async runAll(dueOnly: boolean): Promise<RefreshSummary> {
    const now = new Date(this.clock.now()).toISOString();
    const feeds = (await this.db
      .selectFrom("feeds")
      .selectAll()
      .where("id", "in", this.db.selectFrom("subscriptions").select("feed_id"))
      .where("source_type", "!=", "newsletter")
      .$if(dueOnly, (q) => q.where((eb) => eb.or([eb("next_check_at", "is", null), eb("next_check_at", "<=", now)])))
      .execute()) as FeedRow[];
    const summary: RefreshSummary = { feeds: feeds.length, newItems: 0, failed: 0 };
    const arrived: { feed: FeedRow; items: ItemRow[] }[] = [];
    // Enough at once to be quick; few enough per host not to hammer anyone.
    await runKeyedLimited(feeds, (feed) => hostOf(feed.url), this.limits, async (feed) => {
      try {
        const items = await this.refreshFeed(feed);
        if (items.length) arrived.push({ feed: await this.storedIn(feed, items), items });
        summary.newItems += items.length;
      } catch {
        summary.failed++;
      }
    });
    await this.announce(arrived);
    for (const { feed } of arrived) {
      await pruneFeed(this.db, feed.id).catch((e) => logger.error(`pruning feed ${feed.id} failed: ${errorText(e)}`));
    }
    return summary;
  }

  /** The feed the new items were stored in: a feed that moved onto another one stored them in that one. */
  private async storedIn(feed: FeedRow, items: ItemRow[]): Promise<FeedRow> {
    if (items[0].feed_id === feed.id) return feed;
    return (await findFeed(this.db, items[0].feed_id)) ?? feed;
  }

  /** Fetches one feed; answers the items that were new. Records the feed's health either way. */
  async refreshFeed(feed: FeedRow): Promise<ItemRow[]> {
    try {
      const res = await this.fetch(feed);
      if (res.movedTo && res.movedTo !== feed.url) feed = await this.follow(feed, res.movedTo);
      if (res.status === 304) {
        // Nothing changed: the stored validators still describe what we have.
        await this.succeeded(feed, {});
        return [];
      }
      const parsed = await this.read(feed, res);
      const stored = await upsertFeed(this.db, feed.url, parsed);
      const items = await storeItems(this.db, stored, parsed.items);
      await this.succeeded(feed, { etag: res.etag, last_modified: res.lastModified });
      return items;
    } catch (err) {
      const failure = err instanceof RefreshFailure ? err : new RefreshFailure(err, null);
      const now = this.clock.now();
      const wait = Math.max(backoffMs(feed.error_count + 1, this.periodMs), failure.deferMs ?? 0);
      await this.db
        .updateTable("feeds")
        .set({
          last_fetched_at: new Date(now).toISOString(),
          error_count: feed.error_count + 1,
          last_error: failureWords(failure.cause),
          failing_since: feed.failing_since ?? new Date(now).toISOString(),
          next_check_at: new Date(now + wait).toISOString(),
        })
        .where("id", "=", feed.id)
        .execute();
      throw failure.cause;
    }
  }

  /**
   * Content a hub pushed for the feed, read, stored and announced exactly as a fetched document
   * would be; answers the items that were new.
   */
  async takePushed(feed: FeedRow, doc: { bytes: Buffer; contentType: string; link: string | null }): Promise<ItemRow[]> {
    const res: FetchResult = { status: 200, url: feed.url, ...doc, body: doc.bytes.toString("utf8"), etag: null, lastModified: null, retryAfter: null, movedTo: null };
    const parsed = await this.read(feed, res);
    const stored = await upsertFeed(this.db, feed.url, parsed);
    const items = await storeItems(this.db, stored, parsed.items);
    if (items.length === 0) return items;
    await this.announce([{ feed: stored, items }]);
    await pruneFeed(this.db, stored.id).catch((e) => logger.error(`pruning feed ${stored.id} failed: ${errorText(e)}`));
    return items;
  }

  /** The conditional request; an error status becomes a failure carrying the site's Retry-After. */
  private async fetch(feed: FeedRow): Promise<FetchResult> {
    const res = await this.fetcher.fetch(feed.url, { etag: feed.etag, lastModified: feed.last_modified });
    if (res.status < 400) return res;
    const defer = res.status === 429 || res.status === 503 ? retryAfterMs(res.retryAfter, this.clock.now()) : null;
    throw new RefreshFailure(new FetchError(`status ${res.status}`, res.status), defer);
  }

  /** Parses what came back; a document that is no feed at all says what it was instead. */
  private async read(feed: FeedRow, res: FetchResult) {
    try {
      return await readFetchedFeed({ db: this.db, workers: this.workers }, feed.url, res);
    } catch (err) {
      if (err instanceof Error && err.message.includes(NOT_A_FEED)) throw new FeedReadError(notAFeedWords(res.contentType, res.body));
      throw err;
    }
  }

  private async succeeded(feed: FeedRow, validators: { etag?: string | null; last_modified?: string | null }) {
    const period = (await this.push?.pushed(feed.id)) ? Math.max(this.periodMs, PUSHED_POLL_MS) : this.periodMs;
    const now = this.clock.now();
    await this.db
      .updateTable("feeds")
      .set({
        ...validators,
        last_fetched_at: new Date(now).toISOString(),
        last_success_at: new Date(now).toISOString(),
        error_count: 0,
        last_error: null,
        failing_since: null,
        next_check_at: period > 0 ? new Date(now + period).toISOString() : null,
      })
      .where("id", "=", feed.id)
      .execute();
  }

  /**
   * Takes the feed to the address it moved to for good and tells its subscribers (a notice on each
   * subscription and a `feed_moved` event). When that address is already stored as another feed,
   * the two are merged into that one and its readers told the same.
   */
  private async follow(feed: FeedRow, movedTo: string): Promise<FeedRow> {
    const moved = await moveFeed(this.db, feed, movedTo, new Date(this.clock.now()).toISOString());
    for (const sub of moved.subscriptions) {
      this.hub.publish(sub.user_id, "feed_moved", { subscription_id: sub.id, title: sub.title ?? feed.title, from: feed.url, to: movedTo });
    }
    return moved.feed;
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
      if (this.webhooks?.emit) {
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

/** The host a feed is fetched from, the unit of the per-host limit. */
function hostOf(url: string): string {
  return URL.canParse(url) ? new URL(url).hostname : url;
}
