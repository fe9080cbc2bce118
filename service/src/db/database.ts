import Database from "better-sqlite3";
import { Kysely, PostgresDialect, SqliteDialect, sql } from "kysely";
import { closeSync, mkdirSync, openSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { hostname } from "node:os";
import { dirname } from "node:path";
import pg from "pg";
import { type Checkpointer, startCheckpointer } from "./checkpointer.js";
import type { Tables } from "./schema.js";
import { logger } from "../lib/logger.js";
import { ownerOnly } from "../lib/secret-file.js";

export type DB = Kysely<Tables>;

/** Where the service keeps its data: a SQLite file (the default) or a PostgreSQL database. */
export type DatabaseTarget = { kind: "sqlite"; path: string } | { kind: "postgres"; url: string };

export interface OpenedDatabase {
  db: DB;
  kind: DatabaseTarget["kind"];
  close(): Promise<void>;
}

export function openDatabase(target: DatabaseTarget): OpenedDatabase {
  let checkpointer: Checkpointer | null = null;
  let release = () => {};
  let dialect;
  if (target.kind === "sqlite") {
    if (target.path !== ":memory:") release = claimSqliteFile(target.path);
    let sqlite;
    try {
      sqlite = openSqlite(target.path);
    } catch (err) {
      release();
      throw err;
    }
    if (target.path !== ":memory:") {
      // The log is copied back by a thread of its own, not by whichever request commits.
      sqlite.pragma("wal_autocheckpoint = 0");
      checkpointer = startCheckpointer(target.path);
    }
    dialect = new SqliteDialect({ database: sqlite });
  } else dialect = postgresDialect(target.url);
  const db = new Kysely<Tables>({ dialect });
  return {
    db,
    kind: target.kind,
    async close() {
      await checkpointer?.stop();
      // Closing the last connection checkpoints what is left and removes the log.
      await db.destroy();
      release();
    },
  };
}

/**
 * Runs `work` while no other instance on the same PostgreSQL database runs such work (a session
 * lock held on one connection, which `work` is given); on SQLite, which one process serves, at once.
 */
export async function oneAtATime<T>(db: DB, kind: DatabaseTarget["kind"], work: (db: DB) => Promise<T>): Promise<T> {
  if (kind !== "postgres") return work(db);
  return db.connection().execute(async (conn) => {
    await sql`select pg_advisory_lock(hashtext('tarvine start-up'))`.execute(conn);
    try {
      return await work(conn);
    } finally {
      await sql`select pg_advisory_unlock(hashtext('tarvine start-up'))`.execute(conn);
    }
  });
}

/** Thrown when another service process already serves the SQLite file. */
export class DatabaseInUse extends Error {}

/**
 * Claims a SQLite file for this process, with a lock file beside it naming the holder. SQLite
 * would let a second process open the same file, and two services on one file each run their own
 * refresher and alert hub over it: their readers would miss each other's alerts. Several
 * instances belong on PostgreSQL. A lock left by a process that has ended is taken over. Answers
 * the release.
 */
export function claimSqliteFile(path: string): () => void {
  mkdirSync(dirname(path), { recursive: true, mode: 0o700 });
  const lock = `${path}.lock`;
  const mine = `${process.pid} ${hostname()}\n`;
  for (let attempt = 0; ; attempt++) {
    try {
      writeFileSync(lock, mine, { flag: "wx", mode: 0o600 });
      return () => {
        if (readLockFile(lock) === mine) rmSync(lock, { force: true });
      };
    } catch (err) {
      if ((err as NodeJS.ErrnoException).code !== "EEXIST") throw new Error(`cannot claim ${path}: ${(err as Error).message}`);
      if (attempt >= 3) throw new DatabaseInUse(`${path} is being claimed by another process at the same time; try again`);
    }
    const holder = readLockFile(lock);
    const [pid, host] = (holder ?? "").trim().split(" ");
    if (host === hostname() && processAlive(Number(pid))) {
      throw new DatabaseInUse(
        `${path} is already used by another tarvine-service process (pid ${pid}): a SQLite database serves one process. ` +
          "Stop that process, or run several instances on one PostgreSQL database (DATABASE_URL).",
      );
    }
    // The holder has ended (or the lock came from another machine's copy of the directory).
    rmSync(lock, { force: true });
  }
}

function readLockFile(lock: string): string | null {
  try {
    return readFileSync(lock, "utf8");
  } catch {
    return null;
  }
}

function processAlive(pid: number): boolean {
  if (!Number.isInteger(pid) || pid <= 0) return false;
  try {
    process.kill(pid, 0);
    return true;
  } catch (err) {
    // EPERM: it exists but belongs to someone else.
    return (err as NodeJS.ErrnoException).code === "EPERM";
  }
}

/**
 * Makes the database file owner-only before SQLite opens it: SQLite gives its log and shared-memory
 * files the mode of the database file, so they follow. Files an earlier version left readable to
 * others are tightened too.
 */
function prepareSqliteFiles(path: string) {
  mkdirSync(dirname(path), { recursive: true, mode: 0o700 });
  closeSync(openSync(path, "a", 0o600));
  for (const file of [path, `${path}-wal`, `${path}-shm`, `${path}-journal`]) ownerOnly(file);
}

function openSqlite(path: string) {
  if (path !== ":memory:") prepareSqliteFiles(path);
  const sqlite = new Database(path);
  // Large pages, fixed when a new file gets its first table (an existing file keeps its size).
  // Marking a whole library read changes nearly every page of user_items, and each changed page
  // goes to the log as one frame: with 4 KiB pages the per-frame work, not the bytes, is most of
  // the time such a change takes.
  sqlite.pragma("page_size = 65536");
  // Reads come straight from the mapped file instead of being copied page by page; with large
  // pages that copying would cost every point lookup more.
  sqlite.pragma(`mmap_size = ${1024 * 1024 * 1024}`);
  // WAL lets the refresher write while requests read; foreign keys carry the cascades.
  sqlite.pragma("journal_mode = WAL");
  sqlite.pragma("foreign_keys = ON");
  sqlite.pragma("busy_timeout = 5000");
  // Inside a transaction every statement that may change several rows first saves the pages it
  // touches, so it can be undone alone. Those copies go to a temporary file once they pass 64 KiB,
  // which with our page size is at once: an import's batch of feeds wrote gigabytes to /var/tmp.
  sqlite.pragma("temp_store = MEMORY");
  // After a large change the log file is cut back to this size instead of keeping its peak.
  sqlite.pragma(`journal_size_limit = ${64 * 1024 * 1024}`);
  // Pages changed since the last checkpoint are read from the log, not the mapped file, and the
  // default cache holds only about thirty of our large pages: a list read right after a write
  // copied the same pages out of the log again and again. The cache grows only as pages are used.
  sqlite.pragma(`cache_size = ${-32 * 1024}`);
  return sqlite;
}

const INT8_OID = 20;

/**
 * PostgreSQL answers bigint (every count(*) and sum() of integers) as text, because it may not fit
 * a JavaScript number. Ours are counts and ids of one library, far below 2^53, and the API promises
 * numbers; parse them as such, for this pool only.
 */
const pgTypes = {
  getTypeParser(oid: number, format?: "text" | "binary") {
    if (oid === INT8_OID && format !== "binary") return (value: string) => Number(value);
    return pg.types.getTypeParser(oid, format);
  },
};

function postgresDialect(url: string) {
  const pool = new pg.Pool({ connectionString: url, types: pgTypes as pg.CustomTypesConfig, max: 10 });
  // An idle connection the server drops (restart, administrator) must not bring the service down;
  // the pool opens a new one for the next query.
  pool.on("error", (err) => logger.error(`tarvine-service: database connection lost: ${err.message}`));
  return new PostgresDialect({ pool });
}

/** The target for logs, without any password in a connection string. */
export function describeDatabase(target: DatabaseTarget): string {
  if (target.kind === "sqlite") return target.path;
  try {
    const u = new URL(target.url);
    if (u.password) u.password = "***";
    return u.toString();
  } catch {
    return "postgres";
  }
}
