// Background keeping against scrolling, in the desktop program's own WebKit: the scroll frame p90
// of the big feed while the shell keeps the saved articles and their pictures for offline reading,
// against the same scroll with nothing being kept. Each keeping run starts from an empty store (a
// limit of 1 MiB evicts everything, then the real limit is set back with "saved" chosen, which
// starts the keeper). Prints the figures next to the goal; a missed goal fails nothing.
//
//   node bench/keeping/keeping.mjs <library.json> <pid of tarvine-e2e>
//
// Sizes: BENCH_KEEP_ROWS (rows scrolled per run, 1500), BENCH_KEEP_RUNS (pairs of runs, 3).

import { readFileSync } from "node:fs";
import { fixed, line, percentile } from "../lists/figures.mjs";
import { call, load, page, sleep } from "../lists/webkit-program.mjs";

const [libraryFile] = process.argv.slice(2);
if (!libraryFile) throw new Error("usage: keeping.mjs <library.json> <pid of tarvine-e2e>");
const library = JSON.parse(readFileSync(libraryFile, "utf8"));
const number = (name, fallback) => {
  const value = process.env[name] ?? String(fallback);
  if (!/^[1-9][0-9]*$/.test(value)) throw new Error(`${name} must be a positive whole number, not "${value}"`);
  return Number(value);
};
const rows = number("BENCH_KEEP_ROWS", 1500);
const runs = number("BENCH_KEEP_RUNS", 3);
const STEP = 120;
const big = `/feeds/${library.big}`;
const newest = "Item 0 of feed 0";

/** The page's invoke of a shell command. */
const invoke = (command, args) =>
  page(`return await window.__TARVINE__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)});`);

/** Remembers the last "offline-keeping" event in the page. */
const watchKeeping = () =>
  page(`window.__keeping = null;
        await window.__TARVINE__.event.listen("offline-keeping", (e) => { window.__keeping = e.payload; });
        return null;`);
const keeping = () => page("return window.__keeping;");

async function freshList() {
  await load(big, "firstRows", newest);
  await watchKeeping();
  await sleep(1000);
}

const idle = [];
const busy = [];
const overlaps = [];
for (let run = 0; run < runs; run++) {
  await freshList();
  await invoke("set_offline_keeping", { keep: "none", limit_mib: 1 });
  idle.push(...(await call("scrollList", rows, STEP)).deltas);

  await freshList();
  await invoke("set_offline_keeping", { keep: "none", limit_mib: 1 });
  await invoke("set_offline_keeping", { keep: "saved", limit_mib: 1024 });
  for (let i = 0; !(await keeping())?.running; i++) {
    if (i > 600) throw new Error("the keeper did not start within a minute of being asked");
    await sleep(100);
  }
  const before = await keeping();
  busy.push(...(await call("scrollList", rows, STEP)).deltas);
  const after = await keeping();
  overlaps.push({ from: before.done, to: after.done, total: after.total, running: after.running });
  // The next pair starts with the keeper at rest.
  for (let i = 0; (await keeping())?.running; i++) {
    if (i > 6000) throw new Error("the keeper did not finish within ten minutes");
    await sleep(100);
  }
}

const idleP90 = percentile(idle, 0.9);
const busyP90 = percentile(busy, 0.9);
const ratio = idleP90 ? busyP90 / idleP90 : null;
const frames = (label, deltas) =>
  `${label.padEnd(52)} p50 ${fixed(percentile(deltas, 0.5))}  p90 ${fixed(percentile(deltas, 0.9))}  p99 ${fixed(percentile(deltas, 0.99))} ms  (${deltas.length} frames)`;
console.log(frames("scroll, nothing being kept", idle));
console.log(frames("scroll, the saved articles being kept", busy));
console.log(line("scroll frame p90 keeping / not keeping", fixed(ratio, 2), "≤ 1.10", ratio === null ? null : ratio <= 1.1));
for (const [index, overlap] of overlaps.entries()) {
  console.log(
    `  run ${index + 1}: the keeper went from ${overlap.from} to ${overlap.to} of ${overlap.total} articles during the scroll` +
      (overlap.running ? "" : " and finished before it ended"),
  );
}
