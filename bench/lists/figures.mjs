// Figures of the article-list benchmark and the lines that print them next to their goals. A
// missed goal is printed, never thrown: only a broken step fails the benchmark.

/** The value below which a share `p` (0..1) of `values` lies; null for no values. */
export function percentile(values, p) {
  if (values.length === 0) return null;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

export const median = (values) => percentile(values, 0.5);

/** Over this, a frame or task held the page from answering in time. */
export const LONG_MS = 50;

/** A number in the C locale's notation, whatever the environment's locale. */
export const fixed = (value, digits = 1) => (value === null || value === undefined ? "n/a" : Number(value).toFixed(digits));

const mib = (bytes) => `${fixed(bytes / 1048576)} MiB`;

/** One line: the figure, its goal and whether it is met (`met` null: no verdict possible). */
export function line(label, figure, goal, met) {
  const verdict = met === null || met === undefined ? "" : met ? "  met" : "  MISSED";
  return `${label.padEnd(52)} ${figure.padEnd(34)} (goal ${goal})${verdict}`;
}

function frameLine(label, deltas) {
  return `${label.padEnd(52)} p50 ${fixed(percentile(deltas, 0.5))}  p90 ${fixed(percentile(deltas, 0.9))}  p99 ${fixed(percentile(deltas, 0.99))} ms  (${deltas.length} frames)`;
}

/** The CPU time the page's threads ran within timed steps, when the backend can tell it. */
function cpuLine(steps) {
  if (steps.some((step) => step.cpu === null)) return "  (the page thread's CPU time in these steps is not known here)";
  const cpu = steps.map((step) => step.cpu);
  return `  the page thread ran ${fixed(median(cpu), 0)} ms of CPU in them (median; least ${fixed(Math.min(...cpu), 0)}, most ${fixed(Math.max(...cpu), 0)})`;
}

/**
 * The report of one browser's run (see measure.mjs for what `run` holds). `notes` are printed
 * first: what this browser measures differently.
 */
export function report(run, notes = []) {
  const out = [];
  for (const note of notes) out.push(`  note: ${note}`);
  const { environment: env } = run;
  out.push(`  window ${env.width}x${env.height}, ${env.layout} layout, articles open in ${run.opens[0]?.where ?? "n/a"}`);

  const load = median(run.loads);
  out.push(line(`navigation to first rows (median of ${run.loads.length})`, `${fixed(load, 0)} ms`, "none set, reported", null));

  const list = [...run.scroll.first.deltas, ...run.scroll.rest.deltas];
  out.push(frameLine("empty scroller frame time", run.scroll.empty.deltas));
  out.push(frameLine(`list scroll frame time (${run.scroll.rows} rows)`, list));
  const p90 = percentile(list, 0.9);
  const emptyP90 = percentile(run.scroll.empty.deltas, 0.9);
  const ratio = p90 !== null && emptyP90 ? p90 / emptyP90 : null;
  out.push(line("scroll frame p90 / empty scroller's p90", fixed(ratio, 2), "≤ 1.25", ratio === null ? null : ratio <= 1.25));

  // Wall time first; where the page's thread times are known, the verdict goes by the CPU time the
  // thread ran within each long frame or task, since on a busy machine most of a long one can be
  // waiting for a core, which is no work of the page.
  const parts = [run.scroll.first, run.scroll.rest];
  const judged = parts.every((part) => part.long);
  const tasksKnown = parts.every((part) => part.longTasks !== null);
  const what = tasksKnown ? "long tasks" : "frames over 50 ms";
  const wall = tasksKnown
    ? parts.flatMap((part) => part.longTasks.map((task) => task.ms)).filter((ms) => ms > LONG_MS)
    : list.filter((delta) => delta > LONG_MS);
  const longest = wall.length ? Math.max(...wall) : 0;
  out.push(
    line(
      `${what} while scrolling, wall time`,
      `${wall.length}, longest ${fixed(longest, 0)} ms`,
      "none over 50 ms",
      judged ? null : wall.length === 0,
    ),
  );
  if (judged) {
    const long = parts.flatMap((part) => (tasksKnown ? part.long.tasks : part.long.frames));
    const busy = long.filter((entry) => entry.run > LONG_MS);
    const most = long.length ? Math.max(...long.map((entry) => entry.run)) : 0;
    const waited = long.reduce((sum, entry) => sum + entry.wait, 0);
    out.push(
      line(
        `  of them, the page thread running over 50 ms`,
        `${busy.length}, most ${fixed(most, 0)} ms of CPU`,
        "none",
        busy.length === 0,
      ),
    );
    out.push(`  (within those ${long.length}, the page thread waited ${fixed(waited, 0)} ms in all for a core)`);
    parts.forEach(({ long: { heaviest } }, i) =>
      out.push(
        `  the heaviest frame of the ${i === 0 ? "first" : "second"} scroll: the page thread ran ${fixed(heaviest.run, 0)} ms of CPU in it (frame ${heaviest.frame})`,
      ),
    );
  }
  const waiting = run.scroll.first.waiting + run.scroll.rest.waiting;
  out.push(`  (${waiting} frames waited at the end of the list for its next page; not timed)`);
  const { work } = run.scroll;
  if (work) {
    // CPU time of the page's main thread: steadier than frame times on a busy machine.
    const perFrame = (seconds) => `${fixed((seconds * 1000) / (list.length + waiting), 2)}`;
    out.push(
      `  main-thread work per scrolled frame: ${perFrame(work.all)} ms (script ${perFrame(work.script)}, ` +
        `style ${perFrame(work.style)}, layout ${perFrame(work.layout)})`,
    );
  }

  const alive = Math.max(run.scroll.first.maxRows, run.scroll.rest.maxRows);
  const bound = run.scroll.visibleRows + 10;
  out.push(
    line(
      "row elements alive, most at once",
      `${alive} with ${run.scroll.rows}+ items loaded`,
      `≤ ${bound}: ${run.scroll.visibleRows} on screen + 10`,
      alive <= bound,
    ),
  );
  out.push(`  elements in the document after scrolling: ${run.scroll.elements}`);

  const { memory } = run;
  const grown = memory.after.bytes / memory.before.bytes;
  out.push(
    line(
      `memory after ${memory.pages} pages / after 1 page`,
      `${fixed(grown, 2)} (${mib(memory.before.bytes)} -> ${mib(memory.after.bytes)})`,
      memory.pages >= 50 ? "< 1.5" : "< 1.5 after 50 pages; fewer loaded here",
      grown < 1.5,
    ),
  );
  out.push(`  memory is ${memory.before.what}`);
  if (memory.before.nodes !== undefined) out.push(`  DOM nodes alive: ${memory.before.nodes} after 1 page, ${memory.after.nodes} after ${memory.pages}`);

  const open = median(run.opens.map((o) => o.ms));
  out.push(line(`open an article to its text (median of ${run.opens.length})`, `${fixed(open, 0)} ms`, "< 100 ms", open < 100));
  out.push(cpuLine(run.opens));
  const cold = median(run.coldOpens.map((o) => o.ms));
  out.push(line(`an article's own address, cold (median of ${run.coldOpens.length})`, `${fixed(cold, 0)} ms to its text`, "< 150 ms", cold < 150));
  out.push(cpuLine(run.coldOpens));
  for (const [direction, steps] of Object.entries(run.switches)) {
    const ms = median(steps.map((step) => step.ms));
    out.push(line(`${direction}, both cached (median of ${steps.length})`, `${fixed(ms, 0)} ms to first rows`, "< 50 ms", ms < 50));
    out.push(cpuLine(steps));
  }
  return out.join("\n");
}
