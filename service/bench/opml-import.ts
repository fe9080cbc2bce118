/**
 * An OPML import of 1,000 feeds served by a loopback feed server (in a worker thread, so it does not
 * share the service's event loop): time to completion and feeds per second, and the latency of
 * GET /v1/items asked for again and again while the import runs. Prints figures; asserts nothing.
 *
 *   npm run bench:opml                        # 1,000 feeds of 10 items
 *   npm run bench:opml -- 200                 # a smaller run
 *   npm run bench:opml -- 1000 --profile-wal  # where the bytes go: the log's frames per table and index
 *
 * A profiled run keeps every page it writes in the log to count it, so its own figures are not
 * the measured ones.
 */
import { mkdtempSync, rmSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { monitorEventLoopDelay } from "node:perf_hooks";
import { Worker } from "node:worker_threads";
import { settleImports } from "../src/opml/imports.js";
import { createService } from "../src/service.js";
import { fillLibrary } from "./fill.js";
import { bytesWritten, mainThreadCpuMs } from "./harness.js";
import { emptyWal, pinWal, printWalProfile } from "./wal-profile.js";

const FEEDS = Number(process.argv.slice(2).find((a) => /^\d+$/.test(a)) ?? 1000);
const PROFILE_WAL = process.argv.includes("--profile-wal");
const ITEMS_PER_FEED = 10;
/** The reader's own library, so that each list request does real work. */
const LIBRARY = { feeds: 50, items: 20_000 };

// The feed server: /feed/<n>.xml answers an RSS document of ten items; it reports its port.
const feedServer = new Worker(
  `
  const { createServer } = require("node:http");
  const { parentPort } = require("node:worker_threads");
  const items = (n) => Array.from({ length: ${ITEMS_PER_FEED} }, (_, i) =>
    "<item><guid>" + n + "-" + i + "</guid><title>Item " + i + " of feed " + n + "</title><link>https://feed" + n + ".example.test/" + i + "</link>" +
    "<pubDate>" + new Date(Date.UTC(2026, 0, 1, 0, i)).toUTCString() + "</pubDate><description>Text of item " + i + ".</description></item>").join("");
  const server = createServer((req, res) => {
    const m = /^\\/feed\\/(\\d+)\\.xml$/.exec(req.url || "");
    if (!m) { res.writeHead(404).end(); return; }
    res.writeHead(200, { "content-type": "application/rss+xml" });
    res.end('<?xml version="1.0"?><rss version="2.0"><channel><title>Bench feed ' + m[1] + '</title><link>https://feed' + m[1] + '.example.test/</link>' + items(m[1]) + "</channel></rss>");
  });
  server.listen(0, "127.0.0.1", () => parentPort.postMessage(server.address().port));
  parentPort.on("message", () => server.close(() => process.exit(0)));
  `,
  { eval: true },
);
const port = await new Promise<number>((resolve) => feedServer.once("message", resolve));
const feedOrigin = `http://127.0.0.1:${port}`;

const dir = mkdtempSync(join(tmpdir(), "tarvine-bench-opml-"));
const databasePath = join(dir, "service.sqlite");
const svc = await createService({
  settings: { dataDir: dir, database: { kind: "sqlite", path: databasePath }, refreshMinutes: 0, seedDemo: false, fetchAllowOrigins: [feedOrigin] },
  log: () => {},
});
try {
  const ctx = await svc.auth.$context;
  const user = await ctx.internalAdapter.createUser({ email: "bench@example.test", name: "", emailVerified: true }, { method: "admin" });
  const token = (await ctx.internalAdapter.createSession(user.id)).token;
  fillLibrary(databasePath, user.id, Array.from({ length: LIBRARY.feeds }, () => LIBRARY.items / LIBRARY.feeds));
  const request = (method: string, path: string, body?: BodyInit) =>
    svc.app.request(`http://127.0.0.1:39880${path}`, { method, headers: { authorization: `Bearer ${token}` }, body });

  const outlines = Array.from({ length: FEEDS }, (_, n) => `<outline type="rss" text="Bench feed ${n}" xmlUrl="${feedOrigin}/feed/${n}.xml"/>`).join("\n");
  const form = new FormData();
  form.append("file", new File([`<?xml version="1.0"?><opml version="2.0"><head/><body>${outlines}</body></opml>`], "bench.opml"));

  console.log(`machine: ${cpus().length} cores, load average before ${loadavg().map((l) => l.toFixed(2)).join(" ")}`);
  // How long the service's event loop was held at a time: what every request waits behind.
  const loopDelay = monitorEventLoopDelay({ resolution: 10 });
  loopDelay.enable();
  // The library just filled is still in the log: copied back now, it is not counted as the import's.
  const wal = PROFILE_WAL ? pinWal(databasePath) : (emptyWal(databasePath).close(), null);
  const cpu0 = mainThreadCpuMs();
  const written0 = bytesWritten();
  const t0 = performance.now();
  const upload = await request("POST", "/v1/opml/upload", form);
  if (upload.status !== 202) throw new Error(`upload: ${upload.status} ${await upload.text()}`);
  const { import_id } = (await upload.json()) as { import_id: string };
  let done = false;
  const finished = settleImports().then(() => {
    done = true;
  });

  // The reader keeps reading meanwhile: one list request at a time, a short pause between them.
  const times: number[] = [];
  while (!done) {
    const t = performance.now();
    const res = await request("GET", "/v1/items?item_type=article&limit=24");
    if (res.status !== 200) throw new Error(`items: ${res.status}`);
    await res.arrayBuffer();
    times.push(performance.now() - t);
    await new Promise((r) => setTimeout(r, 20));
  }
  await finished;
  const seconds = (performance.now() - t0) / 1000;
  const cpuSeconds = (mainThreadCpuMs() - cpu0) / 1000;
  const writtenMiB = (bytesWritten() - written0) / 2 ** 20;
  loopDelay.disable();
  const job = (await (await request("GET", `/v1/opml/status/${import_id}`)).json()) as Record<string, unknown>;

  times.sort((a, b) => a - b);
  const q = (p: number) => times[Math.min(times.length - 1, Math.floor(p * times.length))].toFixed(2);
  console.log(`import of ${FEEDS} feeds (${ITEMS_PER_FEED} items each)   ${seconds.toFixed(1)} s   ${(FEEDS / seconds).toFixed(1)} feeds/s   (goal: under 60 s)`);
  console.log(`  job: ${job.status}, imported ${job.imported_feeds}, failed ${job.failed_feeds}, duplicates ${job.duplicate_feeds}`);
  console.log(`GET /v1/items during the import           p50 ${q(0.5).padStart(8)} ms   p99 ${q(0.99).padStart(8)} ms   (${times.length} requests; goal: p99 under 50 ms)`);
  const ms = (ns: number) => (ns / 1e6).toFixed(1);
  console.log(`event loop delay during the import         p50 ${ms(loopDelay.percentile(50)).padStart(8)} ms   p99 ${ms(loopDelay.percentile(99)).padStart(8)} ms   max ${ms(loopDelay.max)} ms`);
  console.log(`service thread CPU during the import      ${cpuSeconds.toFixed(1)} s (${((cpuSeconds * 1000) / FEEDS).toFixed(1)} ms per feed; the list requests' own share included)`);
  console.log(`bytes written during the import           ${writtenMiB.toFixed(0)} MiB   (${((writtenMiB * 1024) / FEEDS).toFixed(0)} KiB per feed; goal: under 250 MiB for 1,000 feeds)`);
  if (wal) printWalProfile(wal.finish(), { label: "feed", count: FEEDS });
  console.log(`load average after ${loadavg().map((l) => l.toFixed(2)).join(" ")}`);
} finally {
  await svc.close();
  feedServer.postMessage("stop");
  rmSync(dir, { recursive: true, force: true });
}
