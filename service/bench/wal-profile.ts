/**
 * Where a run's writes to a SQLite file go: every page a transaction changes is one frame of the
 * write-ahead log, so reading the frames' headers tells how many transactions committed, how many
 * pages each changed and to which table or index those pages belong.
 *
 * The profile holds a read transaction open from the start, so no checkpoint can copy the log back
 * and start it over: every frame of the run stays in the log to be counted. A profiled run is
 * therefore not a measured one (the log grows instead of being reused).
 */
import Database from "better-sqlite3";
import { closeSync, openSync, readSync } from "node:fs";

const WAL_HEADER = 32;
const FRAME_HEADER = 24;

export interface WalProfile {
  pageSize: number;
  frames: number;
  commits: number;
  /** Frames per object (table, index, or "(free list)" for pages no object holds at the end). */
  byObject: Map<string, number>;
  /** Frames of the transactions, in order. */
  framesPerCommit: number[];
}

/**
 * Copies everything the log holds into the database file and empties it, so that what is written
 * next is the next step's own (a library filled just before would otherwise be copied back while
 * the next step is measured). Answers the connection it used, open.
 */
export function emptyWal(databasePath: string): Database.Database {
  const db = new Database(databasePath);
  db.pragma("busy_timeout = 5000");
  // The service's own checkpoint thread may hold the checkpoint at the moment: try again shortly.
  for (let attempt = 0; ; attempt++) {
    const [emptied] = db.pragma("wal_checkpoint(TRUNCATE)") as { busy: number }[];
    if (!emptied.busy) return db;
    if (attempt === 50) throw new Error("the log could not be emptied");
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 20);
  }
}

/** Empties the log and pins it until `finish`, which reads what the run wrote into it. */
export function pinWal(databasePath: string): { finish(): WalProfile } {
  const db = emptyWal(databasePath);
  db.exec("begin");
  db.prepare("select count(*) from sqlite_schema").get();
  return {
    finish() {
      db.exec("commit");
      const profile = readWal(`${databasePath}-wal`);
      const owner = new Map<number, string>();
      for (const p of db.prepare("select name, pageno from dbstat").all() as { name: string; pageno: number }[]) owner.set(p.pageno, p.name);
      const byObject = new Map<string, number>();
      for (const [page, n] of profile.pages) {
        const name = owner.get(page) ?? "(free list)";
        byObject.set(name, (byObject.get(name) ?? 0) + n);
      }
      db.close();
      return { pageSize: profile.pageSize, frames: profile.frames, commits: profile.framesPerCommit.length, byObject, framesPerCommit: profile.framesPerCommit };
    },
  };
}

function readWal(path: string) {
  const fd = openSync(path, "r");
  try {
    const header = Buffer.alloc(WAL_HEADER);
    if (readSync(fd, header, 0, WAL_HEADER, 0) < WAL_HEADER) return { pageSize: 0, frames: 0, pages: new Map<number, number>(), framesPerCommit: [] };
    const pageSize = header.readUInt32BE(8);
    const salts = header.subarray(16, 24);
    const frame = Buffer.alloc(FRAME_HEADER);
    const pages = new Map<number, number>();
    const framesPerCommit: number[] = [];
    let frames = 0;
    let sinceCommit = 0;
    for (let at = WAL_HEADER; readSync(fd, frame, 0, FRAME_HEADER, at) === FRAME_HEADER; at += FRAME_HEADER + pageSize) {
      // A frame whose salts differ from the header's is left from an earlier cycle of the log.
      if (!frame.subarray(8, 16).equals(salts)) break;
      const page = frame.readUInt32BE(0);
      pages.set(page, (pages.get(page) ?? 0) + 1);
      frames++;
      sinceCommit++;
      if (frame.readUInt32BE(4) !== 0) {
        framesPerCommit.push(sinceCommit);
        sinceCommit = 0;
      }
    }
    return { pageSize, frames, pages, framesPerCommit };
  } finally {
    closeSync(fd);
  }
}

/** Prints the profile: totals, the transactions' sizes and every object with at least 1% of the frames. */
export function printWalProfile(p: WalProfile, per: { label: string; count: number }) {
  const mib = (frames: number) => ((frames * (p.pageSize + FRAME_HEADER)) / 2 ** 20).toFixed(1);
  const sorted = [...p.framesPerCommit].sort((a, b) => a - b);
  const q = (f: number) => sorted[Math.min(sorted.length - 1, Math.floor(f * sorted.length))] ?? 0;
  console.log(`write-ahead log: ${p.frames} frames of ${p.pageSize} bytes (${mib(p.frames)} MiB) in ${p.commits} transactions`);
  console.log(`  frames per transaction: p50 ${q(0.5)}, p99 ${q(0.99)}, max ${sorted.at(-1) ?? 0}; per ${per.label}: ${(p.frames / per.count).toFixed(1)}`);
  for (const [name, n] of [...p.byObject].sort((a, b) => b[1] - a[1]).filter(([, n]) => n * 100 >= p.frames)) {
    console.log(`  ${name.padEnd(40)} ${String(n).padStart(8)} frames  ${mib(n).padStart(8)} MiB`);
  }
}
