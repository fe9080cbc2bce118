/**
 * Latency of the list pages, the sidebar and mark-all-read for one user with a large library
 * (500 feeds, 200,000 items). Prints p50/p99 per operation; asserts nothing.
 *
 *   npm run bench            # defaults
 *   npm run bench -- 100 20000   # feeds, items (smaller run)
 */
import { fillLibrary } from "./fill.js";
import { measure, startBenchService } from "./harness.js";

const FEEDS = Number(process.argv[2] ?? 500);
const ITEMS = Number(process.argv[3] ?? 200_000);

const bench = await startBenchService("tarvine-bench-", "bench@example.test");
const { call } = bench;
try {
  const t0 = performance.now();
  // The feeds share the items evenly; the last ones may hold fewer.
  const per = Math.ceil(ITEMS / FEEDS);
  const sizes = Array.from({ length: FEEDS }, (_, f) => Math.max(0, Math.min(per, ITEMS - f * per)));
  const [firstSub] = fillLibrary(bench.databasePath, bench.userId, sizes);
  console.log(`filled ${FEEDS} feeds, ${ITEMS} items in ${((performance.now() - t0) / 1000).toFixed(1)} s`);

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
  await bench.close();
}
