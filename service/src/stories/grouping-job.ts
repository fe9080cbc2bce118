import type { DB } from "../db/database.js";
import type { JobQueue } from "../lib/job-queue.js";
import { groupUngrouped } from "./store.js";

/** The queued job that groups one feed's new articles into stories. */
export const GROUPING_JOB = "story-grouping";

/**
 * Story grouping as jobs of the queue, so that whichever instance has room groups new articles,
 * once, instead of the one that stored them while it answers requests.
 *
 * A job is keyed by feed, and at most one per feed waits: it groups whatever of that feed is in no
 * story yet when it runs, so arrivals that come while it waits (a busy feed, a refresh and an
 * import of the same feed) ride along with it. Stories are shared by every reader, so a key per
 * reader would group one article once per follower; a job per batch would carry the items and
 * join nothing. A failed run is tried again, and what it left out is also found by the next run
 * for the feed or the grouping at the next start.
 */
export class StoryGrouping {
  constructor(
    private readonly db: DB,
    private readonly jobs: JobQueue,
  ) {}

  async register() {
    await this.jobs.work<{ feedId: string }>(GROUPING_JOB, async (data) => void (await groupUngrouped(this.db, Date.now(), data.feedId)), {
      // One grouping at a time per process in any case (stories/store.ts); more would only wait.
      concurrency: 1,
      oneWaitingPerKey: true,
      retryLimit: 2,
      retryDelaySeconds: 30,
      expireInSeconds: 60,
    });
  }

  /** Queues the grouping of the feeds these items were stored in; only articles are grouped. */
  async stored(items: { feed_id: string; item_type: string }[]): Promise<void> {
    const feeds = new Set(items.filter((i) => i.item_type === "article").map((i) => i.feed_id));
    for (const feedId of feeds) await this.jobs.send(GROUPING_JOB, { feedId }, { key: feedId });
  }
}
