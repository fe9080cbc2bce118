// The article-list benchmark's steps, the same for every browser. A backend drives one browser:
//   load(path, until, ...args)  a fresh document at `path`; answers what the probe's function
//                      `until` does once the content it waits for is painted: ms from navigation
//                      (firstRows), or those ms with the navigation's start (articleText)
//   call(name, ...args) a function of probe.js in the page
//   memory()           {bytes, what[, nodes]}: the page's memory as this browser can tell it
//   work()             optional: seconds of main-thread work so far, by kind ({script, layout, ...})
//   pageThreads()      optional: the process ids whose main threads run the page, to judge long
//                      frames and tasks by the CPU time they ran (see main-thread.mjs)
// Any step that fails throws: the benchmark then fails, as for a broken step.

import { readFileSync } from "node:fs";
import { LONG_MS } from "./figures.mjs";
import { sampleWhile } from "./main-thread.mjs";

export const PAGE_SIZE = 24;
/** Fresh documents opened on an article's address: more than the other steps, being noisier. */
const COLD_OPENS = 10;
/** Pixels scrolled per frame: a brisk, steady scroll. */
const STEP = 120;

export const probeSource = readFileSync(new URL("./probe.js", import.meta.url), "utf8");

/** The sizes of a run, from the environment (short runs for a quick check that every step works). */
export function sizesFromEnv(env = process.env) {
  const number = (name, fallback) => {
    const value = env[name] ?? String(fallback);
    if (!/^[1-9][0-9]*$/.test(value)) throw new Error(`${name} must be a positive whole number, not "${value}"`);
    return Number(value);
  };
  return {
    items: number("BENCH_LIST_ITEMS", 100000),
    rows: number("BENCH_LIST_ROWS", 2000),
    runs: number("BENCH_LIST_RUNS", 5),
    emptyFrames: number("BENCH_LIST_EMPTY_FRAMES", 600),
  };
}

/** The title the library gives the newest item of its feed `index` (0: the big one, 1: the small). */
const newest = (index) => `Item 0 of feed ${index}`;

export async function measureLists(backend, library, sizes) {
  const big = `/feeds/${library.big}`;
  const rows = Math.min(sizes.rows, sizes.items - 1);
  const memoryPages = Math.max(1, Math.min(50, Math.floor(rows / PAGE_SIZE)));

  const loads = [];
  for (let i = 0; i < sizes.runs; i++) loads.push(await backend.load(big, "firstRows", newest(0)));
  const environment = await backend.call("environment");

  const opens = [];
  for (let i = 0; i < sizes.runs; i++) opens.push(await withStepCpu(backend, () => backend.call("openArticle", 1 + (i % 5))));

  // An article's own address opened in a fresh document, as a link from elsewhere opens it.
  const coldOpens = [];
  for (let i = 0; i < Math.max(COLD_OPENS, sizes.runs); i++) {
    const { path, text } = await backend.call("articleOf", 1 + (i % 5));
    coldOpens.push(await withStepCpu(backend, () => backend.load(path, "articleText", text)));
    await backend.load(big, "firstRows", newest(0));
  }

  // The first visit of each list fills its cache; the timed ones go back and forth.
  await backend.call("switchTo", library.small, newest(1));
  await backend.call("switchTo", library.big, newest(0));
  const switches = { "big feed -> small feed": [], "small feed -> big feed": [] };
  const switchTo = (feed, title) => withStepCpu(backend, () => backend.call("switchTo", feed, title));
  for (let i = 0; i < sizes.runs; i++) {
    switches["big feed -> small feed"].push(await switchTo(library.small, newest(1)));
    switches["small feed -> big feed"].push(await switchTo(library.big, newest(0)));
  }

  // Scrolling starts from a fresh document, so its memory is the list's alone.
  await backend.load(big, "firstRows", newest(0));
  await settle();
  const before = await backend.memory();
  const empty = await backend.call("scrollEmpty", sizes.emptyFrames, STEP);
  const work = new WorkMeter(backend);
  const scroll = (row) => work.during(() => withThreadTimes(backend, () => backend.call("scrollList", row, STEP)));
  const first = await scroll(memoryPages * PAGE_SIZE - 1);
  await settle();
  const after = await backend.memory();
  const rest = await scroll(rows);
  const visibleRows = await backend.call("visibleRows");
  const elements = await backend.call("elementCount");
  return {
    environment,
    loads,
    opens,
    coldOpens,
    switches,
    scroll: { rows, empty, first, rest, visibleRows, elements, work: work.total },
    memory: { pages: memoryPages, before, after },
  };
}

/**
 * A scroll with, for each frame and long task over LONG_MS of wall time, the CPU time the page's
 * threads ran within it and how long they waited for a core, and the most CPU time any frame took
 * (`long`: null when the backend cannot tell).
 */
async function withThreadTimes(backend, scroll) {
  if (!backend.pageThreads) return { ...(await scroll()), long: null };
  const { result, meter } = await sampleWhile(await backend.pageThreads(), scroll);
  const judge = (start, ms) => ({ ms, ...meter.between(start, start + ms) });
  const frames = result.deltas.flatMap((ms, i) => (ms > LONG_MS ? [judge(result.starts[i], ms)] : []));
  const tasks = result.longTasks?.flatMap(({ start, ms }) => (ms > LONG_MS ? [judge(start, ms)] : [])) ?? null;
  const cpu = result.deltas.map((ms, i) => meter.between(result.starts[i], result.starts[i] + ms).run);
  const heaviest = { run: Math.max(0, ...cpu), frame: cpu.indexOf(Math.max(...cpu)) };
  return { ...result, long: { frames, tasks, heaviest } };
}

/**
 * A timed step (answering `{ms, start}`) with the CPU time the page's threads ran from its start to
 * its end (`cpu`: null when the backend cannot tell): steadier than the wall time on a busy machine.
 */
async function withStepCpu(backend, step) {
  if (!backend.pageThreads) return { ...(await step()), cpu: null };
  const { result, meter } = await sampleWhile(await backend.pageThreads(), step);
  return { ...result, cpu: meter.between(result.start, result.start + result.ms).run };
}

/** Lets the page finish what the last step started (answers, images, idle work). */
const settle = () => new Promise((resolve) => setTimeout(resolve, 1000));

/** Sums the main-thread work of the steps it times, when the backend can tell it. */
class WorkMeter {
  constructor(backend) {
    this.backend = backend;
    this.total = backend.work ? {} : null;
  }

  async during(step) {
    if (!this.total) return step();
    const before = await this.backend.work();
    const result = await step();
    const after = await this.backend.work();
    for (const kind of Object.keys(after)) this.total[kind] = (this.total[kind] ?? 0) + after[kind] - before[kind];
    return result;
  }
}
