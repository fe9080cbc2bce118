/**
 * Two scheduled refreshes of 1,000 subscribed feeds spread over ten loopback hosts (a feed server
 * in a worker thread, so it does not share the service's event loop): the first fetches every
 * feed, the second finds them all unchanged. Prints the time of each, the bytes of bodies the
 * server sent and how many requests it answered 304, next to the goal. Asserts nothing.
 *
 *   npm run bench:refresh           # 1,000 feeds of 20 items
 *   npm run bench:refresh -- 200    # a smaller run
 */
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Worker } from "node:worker_threads";
import { createService } from "../src/service.js";

const FEEDS = Number(process.argv[2] ?? 1000);
const HOSTS = 10;
const ITEMS_PER_FEED = 5;

// /feed/<n>.xml answers an RSS document with an ETag, or 304 to a request that already holds it.
// The server counts the body bytes it sent and its 304s, and reports them when asked.
const feedServer = new Worker(
  `
  const { createServer } = require("node:http");
  const { parentPort } = require("node:worker_threads");
  let bodyBytes = 0, notModified = 0, requests = 0;
  const items = (n) => Array.from({ length: ${ITEMS_PER_FEED} }, (_, i) =>
    "<item><guid>" + n + "-" + i + "</guid><title>Item " + i + " of feed " + n + "</title><link>https://feed" + n + ".example.test/" + i + "</link>" +
    "<pubDate>" + new Date(Date.UTC(2026, 0, 1, 0, i)).toUTCString() + "</pubDate><description>Text of item " + i + ".</description></item>").join("");
  const handle = (req, res) => {
    requests++;
    const m = /^\\/feed\\/(\\d+)\\.xml$/.exec(req.url || "");
    if (!m) { res.writeHead(404).end(); return; }
    const etag = '"' + m[1] + '-v1"';
    if (req.headers["if-none-match"] === etag) { notModified++; res.writeHead(304, { etag }).end(); return; }
    const body = Buffer.from('<?xml version="1.0"?><rss version="2.0"><channel><title>Bench feed ' + m[1] + '</title><link>https://feed' + m[1] + '.example.test/</link>' + items(m[1]) + "</channel></rss>");
    bodyBytes += body.length;
    res.writeHead(200, { "content-type": "application/rss+xml", etag, "content-length": body.length }).end(body);
  };
  const servers = [];
  const ports = [];
  let listening = 0;
  for (let h = 1; h <= ${HOSTS}; h++) {
    const server = createServer(handle);
    servers.push(server);
    server.listen(0, "127.0.0." + h, () => {
      ports[h - 1] = server.address().port;
      if (++listening === ${HOSTS}) parentPort.postMessage({ ports });
    });
  }
  parentPort.on("message", (m) => {
    if (m === "counts") { parentPort.postMessage({ bodyBytes, notModified, requests }); bodyBytes = notModified = requests = 0; }
    else { let open = servers.length; for (const s of servers) s.close(() => { if (--open === 0) process.exit(0); }); }
  });
  `,
  { eval: true },
);
const { ports } = await new Promise<{ ports: number[] }>((resolve) => feedServer.once("message", resolve));
const origins = ports.map((port, h) => `http://127.0.0.${h + 1}:${port}`);
const counts = () =>
  new Promise<{ bodyBytes: number; notModified: number; requests: number }>((resolve) => {
    feedServer.once("message", resolve);
    feedServer.postMessage("counts");
  });

const dir = mkdtempSync(join(tmpdir(), "tarvine-bench-refresh-"));
const svc = await createService({
  settings: { dataDir: dir, database: { kind: "sqlite", path: join(dir, "service.sqlite") }, refreshMinutes: 0, seedDemo: false, fetchAllowOrigins: origins },
  log: () => {},
});
try {
  const ctx = await svc.auth.$context;
  const user = await ctx.internalAdapter.createUser({ email: "bench@example.test", name: "", emailVerified: true }, { method: "admin" });
  const now = new Date().toISOString();
  const feeds = Array.from({ length: FEEDS }, (_, n) => ({
    id: crypto.randomUUID(),
    url: `${origins[n % HOSTS]}/feed/${n}.xml`,
    title: `Bench feed ${n}`,
    source_type: "rss",
    error_count: 0,
    history_capped: 0,
    created_at: now,
  }));
  for (let i = 0; i < feeds.length; i += 100) {
    const slice = feeds.slice(i, i + 100);
    await svc.db.insertInto("feeds").values(slice).execute();
    await svc.db
      .insertInto("subscriptions")
      .values(slice.map((f) => ({ id: crypto.randomUUID(), user_id: user.id, feed_id: f.id, is_pinned: 0, is_active: 1, notify_on_new: 0, created_at: now })))
      .execute();
  }
  console.log(`${FEEDS} feeds of ${ITEMS_PER_FEED} items on ${HOSTS} loopback hosts`);
  for (const run of ["first refresh (every feed new)", "second refresh (nothing changed)"]) {
    const t0 = performance.now();
    const summary = await svc.refresher.refreshAll();
    const seconds = (performance.now() - t0) / 1000;
    const served = await counts();
    console.log(
      `${run.padEnd(34)} ${seconds.toFixed(1).padStart(6)} s   ${served.requests} requests, ${served.notModified} answered 304, ` +
        `${served.bodyBytes.toLocaleString("en")} bytes of bodies, ${summary.newItems} new items, ${summary.failed} failed`,
    );
  }
  console.log(`goal: the second refresh transfers 0 bytes of bodies (${FEEDS} answered 304)`);
} finally {
  await svc.close();
  feedServer.postMessage("close");
  rmSync(dir, { recursive: true, force: true });
}
