/**
 * Latency of the list pages, the sidebar and mark-all-read for one user with a large library
 * (500 feeds, 200,000 items). Prints p50/p99 per operation; asserts nothing.
 *
 *   npm run bench            # defaults
 *   npm run bench -- 100 20000   # feeds, items (smaller run)
 */
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createService } from "../src/service.js";
import { fillLibrary } from "./fill.js";

const FEEDS = Number(process.argv[2] ?? 500);
const ITEMS = Number(process.argv[3] ?? 200_000);
const RUNS = 200;

const dir = mkdtempSync(join(tmpdir(), "tarvine-bench-"));
// The library is filled straight into the SQLite file, so the service must use that file even when
// DATABASE_URL is set.
const databasePath = join(dir, "service.sqlite");
const svc = await createService({
  settings: { dataDir: dir, database: { kind: "sqlite", path: databasePath }, refreshMinutes: 0, seedDemo: false },
  log: () => {},
});
try {
  const ctx = await svc.auth.$context;
  const user = await ctx.internalAdapter.createUser({ email: "bench@example.test", name: "", emailVerified: true }, { method: "admin" });
  const token = (await ctx.internalAdapter.createSession(user.id)).token;

  const t0 = performance.now();
  // The feeds share the items evenly; the last ones may hold fewer.
  const per = Math.ceil(ITEMS / FEEDS);
  const sizes = Array.from({ length: FEEDS }, (_, f) => Math.max(0, Math.min(per, ITEMS - f * per)));
  const [firstSub] = fillLibrary(databasePath, user.id, sizes);
  console.log(`filled ${FEEDS} feeds, ${ITEMS} items in ${((performance.now() - t0) / 1000).toFixed(1)} s`);

  const call = async (method: string, path: string, body?: unknown) => {
    const res = await svc.app.request(`http://127.0.0.1:39880${path}`, {
      method,
      headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (res.status !== 200) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
    return res.json() as Promise<any>;
  };

  // A cursor deep into the list: walk there once with large pages.
  let deep: string | null = null;
  for (let i = 0; i < Math.min(50, Math.floor(ITEMS / 200) - 1); i++) {
    const page: any = await call("GET", `/v1/items?limit=200${deep ? `&cursor=${deep}` : ""}`);
    deep = page.pagination.next_cursor;
  }

  await measure("GET /v1/items (first page)", () => call("GET", "/v1/items?item_type=article&limit=24"));
  if (deep) await measure("GET /v1/items (deep cursor)", () => call("GET", `/v1/items?item_type=article&limit=24&cursor=${deep}`));
  else console.log("GET /v1/items (deep cursor)              skipped: the library is smaller than one deep page");
  await measure("GET /v1/items (unread, one feed)", () => call("GET", "/v1/items?is_read=unread&limit=24&subscription_ids=" + firstSub));
  await measure("GET /v1/sidebar", () => call("GET", "/v1/sidebar"));
  let flip = true;
  await measure("PUT /v1/items (mark all read/unread)", () => call("PUT", "/v1/items", { is_read: (flip = !flip) }), 20);
} finally {
  await svc.close();
  rmSync(dir, { recursive: true, force: true });
}

async function measure(name: string, fn: () => Promise<unknown>, runs = RUNS) {
  for (let i = 0; i < 5; i++) await fn();
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    await fn();
    times.push(performance.now() - t);
  }
  times.sort((a, b) => a - b);
  const q = (p: number) => times[Math.min(times.length - 1, Math.floor(p * times.length))].toFixed(2);
  console.log(`${name.padEnd(40)} p50 ${q(0.5).padStart(8)} ms   p99 ${q(0.99).padStart(8)} ms   (${runs} runs)`);
}
