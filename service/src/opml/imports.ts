import type { DB } from "../db/database.js";
import type { EventHub } from "../events/hub.js";
import { setImmediate } from "node:timers/promises";
import type { ItemRow, OpmlJobRow } from "../db/schema.js";
import { type FetchedFeed, fetchFeed, normaliseAddress, NOT_A_FEED } from "../feeds/discovery.js";
import type { FeedFetcher } from "../feeds/fetcher.js";
import { storeFetchedFeed, unsubscribe } from "../feeds/library.js";
import { tellStored } from "../feeds/new-items.js";
import type { FeedWorkers } from "../feeds/feed-reading.js";
import type { WebhookDispatcher } from "../webhooks/dispatcher.js";
import { ApiError } from "../lib/errors.js";
import { newId, nowIso } from "../lib/validate.js";
import { listSubscriptions } from "../subscriptions/records.js";
import { listFolderRows } from "../folders/records.js";
import { isFeedAddress, type OpmlEntry } from "./document.js";
import { findJob } from "./jobs.js";
import type { JobContext, JobQueue } from "../lib/job-queue.js";
import { logger } from "../lib/logger.js";
import { threadCpuMs } from "../lib/thread-clock.js";

export const TERMINAL_STATUSES = new Set(["completed", "completed_with_errors", "failed", "rolled_back"]);

export const INVALID_ADDRESS = "Invalid URL format";
export const INTERRUPTED = "The import was interrupted when the service stopped";

/** Feeds fetched at once: enough to hide each fetch's wait. */
const PARALLEL_FETCHES = 6;
/** Fetched feeds waiting to be written; the fetches pause beyond this. */
const MAX_WAITING = 36;
/**
 * Feeds the writer waits for before it opens a transaction. Every transaction rewrites whole pages
 * (the ends of the items' and the reader's indexes, the job's row) however little of each it
 * changes, so a transaction per feed or two wrote the same pages hundreds of times over.
 */
const BATCH_FEEDS = 24;
/** How long fetched feeds wait for the batch to fill: the job's progress moves on at least this often. */
const BATCH_WAIT_MS = 1000;
/**
 * How long one transaction of an import goes on taking feeds, in CPU time of the service's thread.
 * Every request waits for the one being written (on SQLite the whole event loop does), so each stays
 * short; counted in wall time, a busy machine would cut every batch down to a feed or two.
 */
const BATCH_BUDGET_MS = 25;

/** One letter per feed to import, saying how it ended ("." while it waits). */
type Outcome = "." | "i" | "f" | "d";

export interface FailedFeed {
  title: string | null;
  url: string;
  error: string;
}

/** How the entries of a file stand against the user's library. */
export interface Analysis {
  fresh: OpmlEntry[];
  already: OpmlEntry[];
  duplicate: OpmlEntry[];
  invalid: OpmlEntry[];
}

export async function analyse(db: DB, userId: string, entries: OpmlEntry[]): Promise<Analysis> {
  const subscribed = new Set((await listSubscriptions(db, userId)).map((s) => s.feed_url));
  const seen = new Set<string>();
  const a: Analysis = { fresh: [], already: [], duplicate: [], invalid: [] };
  for (const e of entries) {
    if (!isFeedAddress(e.url)) a.invalid.push(e);
    else if (seen.has(e.url)) a.duplicate.push(e);
    else if (subscribed.has(e.url)) a.already.push(e);
    else a.fresh.push(e);
    seen.add(e.url);
  }
  return a;
}

/** The job as the pages read it. Progress counts every feed that has an outcome, invalid ones too. */
export function jobRecord(r: OpmlJobRow) {
  const settled = r.imported_feeds + r.failed_feeds + r.duplicate_feeds;
  return {
    id: r.id,
    type: r.type,
    filename: r.filename,
    status: r.status,
    total_feeds: r.total_feeds,
    imported_feeds: r.imported_feeds,
    failed_feeds: r.failed_feeds,
    duplicate_feeds: r.duplicate_feeds,
    progress: r.total_feeds ? Math.min(100, Math.round((settled / r.total_feeds) * 100)) : TERMINAL_STATUSES.has(r.status) ? 100 : 0,
    created_at: r.created_at,
    completed_at: r.completed_at,
    failed_feeds_log: JSON.parse(r.failed_feeds_log) as FailedFeed[],
    error: r.error,
  };
}

export function finalStatus(imported: number, failed: number): "completed" | "completed_with_errors" | "failed" {
  if (failed === 0) return "completed";
  return imported === 0 ? "failed" : "completed_with_errors";
}

const running = new Map<string, Promise<void>>();

/** Waits for imports this process is running (tests and shutdown). */
export async function settleImports(): Promise<void> {
  while (running.size) await Promise.all(running.values());
}

/** A run of an import that another run took over: it stops without writing. */
class Replaced extends Error {
  constructor() {
    super("the import was taken over by another run");
  }
}

/** The queued job that runs (or takes over) one import. */
export const IMPORT_JOB = "opml-import";
export const STOPPED = "The import stopped on an internal error";

interface Deps {
  db: DB;
  hub: EventHub;
  fetcher: FeedFetcher;
  workers: FeedWorkers;
  webhooks: Pick<WebhookDispatcher, "subscriptionAdded">;
  jobs: JobQueue;
}

/**
 * Registers the import job. Each import is resumable: what it wrote is in its row, so an instance
 * taking over a job whose instance died goes on with the feeds that have no outcome yet. One that
 * fails for good ends as failed, the feeds it had not reached listed with the reason.
 */
export async function registerImportJobs(deps: Deps) {
  await deps.jobs.work<{ jobId: string }>(
    IMPORT_JOB,
    (data, ctx) => {
      // A run replaced by a later one just stops: the later one finishes the import.
      const done = runImport(deps, data.jobId, ctx).catch((err) => {
        if (!(err instanceof Replaced)) throw err;
      });
      const settled = done.catch(() => undefined);
      running.set(data.jobId, settled);
      // Two instances in one process (tests) may both hold the job: each forgets only its own run.
      return done.finally(() => running.get(data.jobId) === settled && running.delete(data.jobId));
    },
    {
      concurrency: 4,
      // A shared queue gives a dead instance's import to another; in one process nothing outlives
      // a failure, so there is nothing to retry.
      retryLimit: deps.jobs.shared ? 3 : 0,
      retryDelaySeconds: 2,
      // Renewed while the import runs: a dead instance's import moves on within about a minute.
      expireInSeconds: 60,
      onGiveUp: async (data, reason) => {
        logger.error(`opml import ${data.jobId} failed: ${reason}`);
        const r = await deps.db.selectFrom("opml_jobs").selectAll().where("id", "=", data.jobId).executeTakeFirst();
        if (!r || TERMINAL_STATUSES.has(r.status)) return;
        await endImport(deps.db, r, /timeout/i.test(reason) ? INTERRUPTED : STOPPED);
        deps.hub.publish(r.user_id, "opml_import_failed", { import_id: r.id, message: "OPML import failed" });
      },
    },
  );
}

/**
 * Records an import job for the analysed file and queues it; progress and the end arrive on the
 * alert stream. Invalid addresses fail at once, duplicates count as such.
 */
export async function startImport(deps: Deps, userId: string, filename: string | null, entries: OpmlEntry[]): Promise<OpmlJobRow> {
  if (entries.length === 0) throw new ApiError(400, "NO_FEEDS", "The file lists no feeds");
  const a = await analyse(deps.db, userId, entries);
  const failedLog: FailedFeed[] = a.invalid.map((e) => ({ title: e.title, url: e.url, error: INVALID_ADDRESS }));
  const job: OpmlJobRow = {
    id: newId(),
    user_id: userId,
    type: "import",
    filename,
    status: "processing",
    total_feeds: entries.length,
    imported_feeds: 0,
    failed_feeds: failedLog.length,
    duplicate_feeds: a.already.length + a.duplicate.length,
    failed_feeds_log: JSON.stringify(failedLog),
    subscription_ids: "[]",
    feeds: JSON.stringify(a.fresh),
    outcomes: ".".repeat(a.fresh.length),
    error: null,
    created_at: nowIso(),
    completed_at: null,
  };
  await deps.db.insertInto("opml_jobs").values(job).execute();
  await deps.jobs.send(IMPORT_JOB, { jobId: job.id });
  return job;
}

async function folderIds(db: DB, userId: string, entries: OpmlEntry[]): Promise<Map<string, string>> {
  const folders = new Map((await listFolderRows(db, userId)).filter((f) => f.depth === 0).map((f) => [f.name, f.id]));
  for (const e of entries) {
    if (!e.folder || folders.has(e.folder)) continue;
    const id = newId();
    await db.insertInto("folders").values({ id, user_id: userId, name: e.folder, parent_id: null, depth: 0, is_pinned: 0, created_at: nowIso() }).execute();
    folders.set(e.folder, id);
  }
  return folders;
}

/** A feed fetched and waiting to be written, at its place in the file. */
interface Fetched {
  index: number;
  entry: OpmlEntry;
  folderId: string | null;
  result: FetchedFeed;
}

/** How one feed ended, before it is written into the job. */
interface Settled {
  index: number;
  outcome: Exclude<Outcome, ".">;
  /** The subscription a feed newly imported made, with the feed's address and title. */
  added?: { subscription_id: string; url: string; title: string | null };
  failure?: FailedFeed;
}

/** The job's running totals; a batch's outcomes join them once the batch has committed. */
interface Progress {
  outcomes: Outcome[];
  failures: { index: number; feed: FailedFeed }[];
  created: string[];
  imported: number;
  duplicates: number;
}

function withSettled(p: Progress, settled: Settled[]): Progress {
  const next: Progress = { outcomes: [...p.outcomes], failures: [...p.failures], created: [...p.created], imported: p.imported, duplicates: p.duplicates };
  for (const s of settled) {
    next.outcomes[s.index] = s.outcome;
    if (s.outcome === "i") {
      next.imported++;
      next.created.push(s.added!.subscription_id);
    } else if (s.outcome === "f") next.failures.push({ index: s.index, feed: s.failure! });
    else next.duplicates++;
  }
  return next;
}

/** Stores one fetched feed; a feed the user already had (perhaps now in another folder) is a duplicate. */
async function settleFeed(tx: DB, userId: string, f: Fetched, fresh: ItemRow[]): Promise<Settled> {
  const { result, index, entry } = f;
  if (result.kind !== "feed") {
    const error = result.kind === "failed" ? result.message : NOT_A_FEED;
    return { index, outcome: "f", failure: { title: entry.title, url: entry.url, error } };
  }
  const stored = await storeFetchedFeed(tx, userId, result.url, result.parsed, result.validators, f.folderId);
  fresh.push(...stored.fresh);
  if (!stored.created) return { index, outcome: "d" };
  return { index, outcome: "i", added: { subscription_id: stored.subscription.id, url: stored.feed.url, title: stored.feed.title } };
}

/** A source that hands out one value, then nothing. */
function handOnce<T>(value: T): () => T | undefined {
  let given = false;
  return () => {
    if (given) return undefined;
    given = true;
    return value;
  };
}

/** Wakes whoever waits on it. */
class Signal {
  #waiting: (() => void)[] = [];
  /** Resolves at the next notification, or once `timeoutMs` have passed. */
  wait(timeoutMs = Infinity): Promise<void> {
    return new Promise((resolve) => {
      const timer = Number.isFinite(timeoutMs) ? setTimeout(resolve, timeoutMs) : undefined;
      this.#waiting.push(() => {
        clearTimeout(timer);
        resolve();
      });
    });
  }
  notify() {
    const waiting = this.#waiting;
    this.#waiting = [];
    for (const resolve of waiting) resolve();
  }
}

/**
 * Runs an import as a pipeline: a few fetches at a time, and one writer that stores whatever has
 * arrived in a single transaction together with the job's progress (so a restart finds exactly
 * what was done), then lets other requests in before the next batch. A commit per feed would
 * rewrite the same database pages again and again, and a long run of writes would keep the
 * service from answering while the import runs.
 */
async function runImport({ db, hub, fetcher, workers, webhooks }: Omit<Deps, "jobs">, jobId: string, run: JobContext) {
  const { signal } = run;
  // This run takes the job: from now on a run before it (one whose instance was given up for dead
  // but still writes) finds itself replaced and writes nothing more.
  const runner = `${run.id}:${run.attempt}`;
  const took = await db.updateTable("opml_jobs").set({ runner }).where("id", "=", jobId).where("status", "=", "processing").executeTakeFirst();
  // Finished already (a takeover of a job whose end was written but not reported): nothing to do.
  if (Number(took.numUpdatedRows) === 0) return;
  const job = await db.selectFrom("opml_jobs").selectAll().where("id", "=", jobId).executeTakeFirstOrThrow();
  /** Writes the job's progress if this run still holds it; otherwise ends the run (and its transaction). */
  const writeJob = async (q: DB, values: Partial<OpmlJobRow>) => {
    const written = await q.updateTable("opml_jobs").set(values).where("id", "=", job.id).where("runner", "=", runner).executeTakeFirst();
    if (Number(written.numUpdatedRows) === 0) throw new Replaced();
  };
  const entries = JSON.parse(job.feeds) as OpmlEntry[];
  const { progress: resumed, failedLog } = progressOf(job);
  // Folders first, so feeds fetched side by side never create the same folder twice.
  const folders = await folderIds(db, job.user_id, entries);
  let progress = resumed;
  const failedCount = (p: Progress) => failedLog.length + p.failures.length;
  const jobValues = (p: Progress) => ({
    imported_feeds: p.imported,
    failed_feeds: failedCount(p),
    duplicate_feeds: p.duplicates,
    failed_feeds_log: JSON.stringify([...failedLog, ...[...p.failures].sort((x, y) => x.index - y.index).map((f) => f.feed)]),
    subscription_ids: JSON.stringify(p.created),
    outcomes: p.outcomes.join(""),
  });
  // Only the feeds without an outcome: a taken-over import never writes one feed twice.
  const pending = entries.map((_, i) => i).filter((i) => progress.outcomes[i] === ".");

  const ready: Fetched[] = [];
  const arrived = new Signal();
  const taken = new Signal();
  let next = 0;
  const fetchAll = async () => {
    for (;;) {
      while (ready.length >= MAX_WAITING) await taken.wait();
      // Another fetch may have taken the last feed while this one waited for room.
      if (next >= pending.length || signal.aborted) return;
      const index = pending[next++];
      const entry = entries[index];
      const result = await fetchFeed({ db, fetcher, workers }, normaliseAddress(entry.url)).catch((err: Error): FetchedFeed => ({ kind: "failed", message: err.message }));
      ready.push({ index, entry, folderId: entry.folder ? (folders.get(entry.folder) ?? null) : null, result });
      arrived.notify();
    }
  };
  const fetching = Promise.all(Array.from({ length: Math.min(PARALLEL_FETCHES, pending.length) }, fetchAll));

  /** A feed whose writing failed is recorded as failed with the reason; nothing of it was kept. */
  const recordFailure = async (f: Fetched, err: unknown) => {
    const error = err instanceof Error ? err.message : String(err);
    const after = withSettled(progress, [{ index: f.index, outcome: "f", failure: { title: f.entry.title, url: f.entry.url, error } }]);
    await writeJob(db, jobValues(after));
    progress = after;
  };
  /**
   * Writes the feeds `take` hands out, with the job's totals after them, in one transaction for as
   * long as the time budget lasts. Answers the feeds it took.
   */
  const commit = async (take: () => Fetched | undefined): Promise<Fetched[]> => {
    // An instance told to stop writes nothing more: whoever takes the job over goes on from here.
    if (signal.aborted) throw new Error("the import's instance stopped");
    const started = threadCpuMs();
    const batch: Fetched[] = [];
    try {
      const { after, fresh, settled } = await db.transaction().execute(async (tx) => {
        const settled: Settled[] = [];
        const fresh: ItemRow[] = [];
        for (let f = take(); f; f = threadCpuMs() - started < BATCH_BUDGET_MS ? take() : undefined) {
          batch.push(f);
          settled.push(await settleFeed(tx as unknown as DB, job.user_id, f, fresh));
        }
        const after = withSettled(progress, settled);
        await writeJob(tx as unknown as DB, jobValues(after));
        return { after, fresh, settled };
      });
      progress = after;
      // Webhooks hear of an imported subscription once it is stored, as of any other new one.
      for (const s of settled) if (s.added) webhooks.subscriptionAdded(job.user_id, s.added);
      await tellStored(db, fresh);
    } catch (err) {
      if (signal.aborted || err instanceof Replaced) throw err;
      // Nothing of the batch was kept. One feed's fault must not cost the others: each is tried
      // again on its own, and only the one that fails alone is recorded as failed.
      if (batch.length === 1) await recordFailure(batch[0], err);
      else for (const f of batch) await commit(handOnce(f));
    }
    return batch;
  };

  let written = 0;
  while (written < pending.length) {
    if (ready.length === 0) await arrived.wait();
    // Let a batch fill while fetches are still under way, but not for long.
    const waitUntil = performance.now() + BATCH_WAIT_MS;
    const toCome = () => pending.length - written - ready.length;
    while (ready.length < BATCH_FEEDS && toCome() > 0 && !signal.aborted && performance.now() < waitUntil) {
      await arrived.wait(waitUntil - performance.now());
    }
    let inBatch = 0;
    written += (await commit(() => (inBatch++ < BATCH_FEEDS ? ready.shift() : undefined))).length;
    taken.notify();
    hub.publish(job.user_id, "opml_import_progress", {
      import_id: job.id,
      imported_feeds: progress.imported,
      failed_feeds: failedCount(progress),
      duplicate_feeds: progress.duplicates,
      total_feeds: job.total_feeds,
    });
    // Requests that arrived meanwhile are answered before the next batch.
    await setImmediate();
  }
  await fetching;

  const failed = failedCount(progress);
  const status = finalStatus(progress.imported, failed);
  // Ends once: only the run that holds the job writes its end and tells the reader.
  await writeJob(db, { status, completed_at: nowIso() });
  if (status === "failed") hub.publish(job.user_id, "opml_import_failed", { import_id: job.id, message: "No feed of the file could be imported" });
  else hub.publish(job.user_id, "opml_import_complete", { import_id: job.id, imported_feeds: progress.imported, failed_feeds: failed, duplicate_feeds: progress.duplicates });
}

/** The totals an import's row holds, to go on from: the feed failures are the last entries of its log. */
function progressOf(r: OpmlJobRow): { progress: Progress; failedLog: FailedFeed[] } {
  const outcomes = [...r.outcomes] as Outcome[];
  const log = JSON.parse(r.failed_feeds_log) as FailedFeed[];
  const failedAt = outcomes.flatMap((o, i) => (o === "f" ? [i] : []));
  const failedLog = log.slice(0, log.length - failedAt.length);
  const feedFailures = log.slice(log.length - failedAt.length);
  return {
    failedLog,
    progress: {
      outcomes,
      failures: failedAt.map((index, k) => ({ index, feed: feedFailures[k] })),
      created: JSON.parse(r.subscription_ids) as string[],
      imported: outcomes.filter((o) => o === "i").length,
      duplicates: r.duplicate_feeds,
    },
  };
}

/** Ends an unfinished import as failed, every feed it had not reached listed with the reason. */
async function endImport(db: DB, r: OpmlJobRow, reason: string) {
  const entries = JSON.parse(r.feeds) as OpmlEntry[];
  const log = JSON.parse(r.failed_feeds_log) as FailedFeed[];
  const left = entries.filter((_, i) => (r.outcomes[i] ?? ".") === ".");
  log.push(...left.map((e) => ({ title: e.title, url: e.url, error: reason })));
  await db
    .updateTable("opml_jobs")
    .set({ status: "failed", error: reason, failed_feeds: r.failed_feeds + left.length, failed_feeds_log: JSON.stringify(log), completed_at: nowIso() })
    .where("id", "=", r.id)
    .execute();
}

/**
 * Ends the jobs a stopped service left unfinished on a queue of its own process: they can never
 * progress, so each becomes "failed" with the reason, and every feed it had not reached is listed
 * as failed for that reason. Runs at start, before any new import exists.
 */
export async function failInterruptedImports(db: DB): Promise<number> {
  const rows = await db.selectFrom("opml_jobs").selectAll().where("status", "in", ["pending", "processing"]).execute();
  for (const r of rows) await endImport(db, r, INTERRUPTED);
  return rows.length;
}

/** Removes exactly the subscriptions an import added. */
export async function rollBackImport(db: DB, hub: EventHub, userId: string, id: string): Promise<number | null> {
  const r = await findJob(db, userId, id);
  if (!r) return null;
  if (!TERMINAL_STATUSES.has(r.status) || r.status === "rolled_back") throw new ApiError(409, "CONFLICT", `An import that is ${r.status} cannot be rolled back`);
  const removed = await unsubscribe(db, userId, JSON.parse(r.subscription_ids));
  await db.updateTable("opml_jobs").set({ status: "rolled_back" }).where("id", "=", r.id).execute();
  hub.publish(userId, "opml_rollback_complete", { import_id: r.id });
  return removed;
}
