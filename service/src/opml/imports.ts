import type { DB } from "../db/database.js";
import type { OpmlJobRow } from "../db/schema.js";
import type { EventHub } from "../events/hub.js";
import { discover } from "../feeds/discovery.js";
import type { FeedFetcher } from "../feeds/fetcher.js";
import { unsubscribe } from "../feeds/library.js";
import { ApiError } from "../lib/errors.js";
import { newId, nowIso } from "../lib/validate.js";
import { listFolderRows, listSubscriptions } from "../reading/records.js";
import { isFeedAddress, type OpmlEntry } from "./document.js";
import { logger } from "../lib/logger.js";

export const TERMINAL_STATUSES = new Set(["completed", "completed_with_errors", "failed", "rolled_back"]);

export const INVALID_ADDRESS = "Invalid URL format";
export const INTERRUPTED = "The import was interrupted when the service stopped";

/** Feeds fetched at once: enough to hide each fetch's wait, few enough to leave the service answering. */
const PARALLEL_FETCHES = 4;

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

/** Waits for imports still running (tests and shutdown). */
export async function settleImports(): Promise<void> {
  while (running.size) await Promise.all(running.values());
}

interface Deps {
  db: DB;
  hub: EventHub;
  fetcher: FeedFetcher;
}

/**
 * Records an import job for the analysed file and starts it after the caller answers; progress
 * and the end arrive on the alert stream. Invalid addresses fail at once, duplicates count as such.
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
  const done = runImport(deps, job, a.fresh, failedLog).catch(async (err) => {
    logger.error({ err }, "opml import failed");
    await deps.db.updateTable("opml_jobs").set({ status: "failed", error: "The import stopped on an internal error", completed_at: nowIso() }).where("id", "=", job.id).execute();
    deps.hub.publish(userId, "opml_import_failed", { import_id: job.id, message: "OPML import failed" });
  });
  running.set(job.id, done);
  void done.finally(() => running.delete(job.id));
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

async function runImport({ db, hub, fetcher }: Deps, job: OpmlJobRow, entries: OpmlEntry[], failedLog: FailedFeed[]) {
  // Folders first, so feeds fetched side by side never create the same folder twice.
  const folders = await folderIds(db, job.user_id, entries);
  const outcomes: Outcome[] = entries.map(() => ".");
  const failures: { index: number; feed: FailedFeed }[] = [];
  const created: string[] = [];
  let imported = 0;
  let duplicates = job.duplicate_feeds;
  // Each feed's outcome is written as it ends; a chain keeps those writes in order.
  let writes = Promise.resolve();
  const record = () => {
    const failed = failedLog.length + failures.length;
    const log = [...failedLog, ...failures.sort((x, y) => x.index - y.index).map((f) => f.feed)];
    const values = { imported_feeds: imported, failed_feeds: failed, duplicate_feeds: duplicates, failed_feeds_log: JSON.stringify(log), subscription_ids: JSON.stringify(created), outcomes: outcomes.join("") };
    writes = writes.then(async () => {
      await db.updateTable("opml_jobs").set(values).where("id", "=", job.id).execute();
    });
    hub.publish(job.user_id, "opml_import_progress", { import_id: job.id, imported_feeds: imported, failed_feeds: failed, duplicate_feeds: duplicates, total_feeds: job.total_feeds });
    return writes;
  };

  let next = 0;
  const worker = async () => {
    while (next < entries.length) {
      const index = next++;
      const e = entries[index];
      const folderId = e.folder ? (folders.get(e.folder) ?? null) : null;
      const r = await discover({ db, hub, fetcher }, job.user_id, e.url, folderId, { feedOnly: true, quiet: true }).catch((err: Error) => ({ status: "failed" as const, message: err.message, subscription_id: undefined }));
      if (r.status === "subscribed" && r.subscription_id) {
        imported++;
        created.push(r.subscription_id);
        outcomes[index] = "i";
      } else if (r.status === "failed") {
        failures.push({ index, feed: { title: e.title, url: e.url, error: r.message } });
        outcomes[index] = "f";
      } else {
        duplicates++;
        outcomes[index] = "d";
      }
      await record();
    }
  };
  await Promise.all(Array.from({ length: Math.min(PARALLEL_FETCHES, entries.length) }, worker));
  await record();

  const failed = failedLog.length + failures.length;
  const status = finalStatus(imported, failed);
  await db.updateTable("opml_jobs").set({ status, completed_at: nowIso() }).where("id", "=", job.id).execute();
  if (status === "failed") hub.publish(job.user_id, "opml_import_failed", { import_id: job.id, message: "No feed of the file could be imported" });
  else hub.publish(job.user_id, "opml_import_complete", { import_id: job.id, imported_feeds: imported, failed_feeds: failed, duplicate_feeds: duplicates });
}

/**
 * Ends the jobs a stopped service left unfinished: they can never progress, so each becomes
 * "failed" with the reason, and every feed it had not reached is listed as failed for that reason.
 * Runs at start, before any new import exists.
 */
export async function failInterruptedImports(db: DB): Promise<number> {
  const rows = await db.selectFrom("opml_jobs").selectAll().where("status", "in", ["pending", "processing"]).execute();
  for (const r of rows) {
    const entries = JSON.parse(r.feeds) as OpmlEntry[];
    const log = JSON.parse(r.failed_feeds_log) as FailedFeed[];
    const left = entries.filter((_, i) => (r.outcomes[i] ?? ".") === ".");
    log.push(...left.map((e) => ({ title: e.title, url: e.url, error: INTERRUPTED })));
    await db
      .updateTable("opml_jobs")
      .set({ status: "failed", error: INTERRUPTED, failed_feeds: r.failed_feeds + left.length, failed_feeds_log: JSON.stringify(log), completed_at: nowIso() })
      .where("id", "=", r.id)
      .execute();
  }
  return rows.length;
}

/** Removes exactly the subscriptions an import added. */
export async function rollBackImport(db: DB, hub: EventHub, userId: string, id: string): Promise<number | null> {
  const r = await db.selectFrom("opml_jobs").selectAll().where("user_id", "=", userId).where("id", "=", id).executeTakeFirst();
  if (!r) return null;
  if (!TERMINAL_STATUSES.has(r.status) || r.status === "rolled_back") throw new ApiError(409, "CONFLICT", `An import that is ${r.status} cannot be rolled back`);
  const removed = await unsubscribe(db, userId, JSON.parse(r.subscription_ids));
  await db.updateTable("opml_jobs").set({ status: "rolled_back" }).where("id", "=", r.id).execute();
  hub.publish(userId, "opml_rollback_complete", { import_id: r.id });
  return removed;
}
