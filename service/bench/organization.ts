/**
 * Latency of the organization tables for one user with a large library (500 feeds by default, in
 * 40 folders, with 200 tags): a page of each table, a deep page, and the table searches. Prints
 * p50/p99 per operation; asserts nothing.
 *
 *   npm run bench:organization               # 500 feeds, 50 items each
 *   npm run bench:organization -- 100 10     # feeds, items per feed (smaller run)
 */
import Database from "better-sqlite3";
import { fillLibrary } from "./fill.js";
import { mainThreadCpuMs, measure as timed, startBenchService } from "./harness.js";

const FEEDS = Number(process.argv[2] ?? 500);
const PER_FEED = Number(process.argv[3] ?? 50);
const FOLDERS = 40;
const TAGS = 200;
const RUNS = 200;
/** The calls `measure` of the harness makes before it starts timing. */
const WARM_UP = 5;

/** Wall times per call, then the service thread's CPU time per call, which the machine's load barely moves. */
async function measure(name: string, fn: () => Promise<unknown>) {
  const cpu0 = mainThreadCpuMs();
  await timed(name, fn, RUNS, "goal p99 < 20 ms");
  console.log(`${"".padEnd(40)} CPU ${((mainThreadCpuMs() - cpu0) / (RUNS + WARM_UP)).toFixed(2).padStart(8)} ms per call`);
}

const bench = await startBenchService("tarvine-bench-org-", "org@example.test");
try {
  const t0 = performance.now();
  const subs = fillLibrary(bench.databasePath, bench.userId, Array.from({ length: FEEDS }, () => PER_FEED));
  spreadIntoFolders(bench.databasePath, bench.userId, subs);
  console.log(`filled ${FEEDS} feeds (${PER_FEED} items each), ${FOLDERS} folders, ${TAGS} tags in ${((performance.now() - t0) / 1000).toFixed(1)} s`);
  const call = (path: string) => bench.call("GET", path);
  const lastOffset = Math.max(0, Math.floor((FEEDS - 1) / 15) * 15);
  await measure("feeds table, first page", () => call("/v1/subscriptions?all=true&limit=15&offset=0&source_type=feed"));
  await measure("feeds table, last page", () => call(`/v1/subscriptions?all=true&limit=15&offset=${lastOffset}&source_type=feed`));
  await measure("feeds table, search", () => call("/v1/search/feeds?q=feed%2042&limit=15&offset=0&source_type=feed"));
  await measure("folders table, first page", () => call("/v1/folders?limit=20&offset=0"));
  await measure("folders table, search", () => call("/v1/search/folders?q=folder%201&limit=20&offset=0"));
  await measure("tags table, first page", () => call("/v1/tags?limit=20&offset=0"));
  await measure("tags table, search", () => call("/v1/search/tags?q=tag%201&limit=20&offset=0"));
} finally {
  await bench.close();
}

/** Puts the feeds round-robin into folders and adds tags, straight into the SQLite file. */
function spreadIntoFolders(path: string, userId: string, subscriptionIds: string[]) {
  const db = new Database(path);
  const now = new Date().toISOString();
  const folder = db.prepare("insert into folders (id, user_id, name, parent_id, depth, is_pinned, created_at) values (?, ?, ?, null, 0, 0, ?)");
  const move = db.prepare("update subscriptions set folder_id = ? where id = ?");
  const tag = db.prepare("insert into tags (id, user_id, name, created_at) values (?, ?, ?, ?)");
  db.transaction(() => {
    const folders = Array.from({ length: FOLDERS }, (_, i) => {
      const id = crypto.randomUUID();
      folder.run(id, userId, `Folder ${i}`, now);
      return id;
    });
    subscriptionIds.forEach((id, i) => move.run(folders[i % FOLDERS], id));
    for (let i = 0; i < TAGS; i++) tag.run(crypto.randomUUID(), userId, `Tag ${i}`, now);
  })();
  db.close();
}
