// The CPU time the browser's page thread really ran, from the kernel's scheduler figures. On a busy
// machine a frame or task can last 50 ms of wall time while the thread ran for a few: it waited for
// a core. A long task is work that holds the thread, so each long frame or task is judged by the
// CPU time its thread ran within it, sampled here from /proc/<pid>/task/<tid>/schedstat (the
// nanoseconds run and waited for a core), next to its wall time.

import { readFileSync, readdirSync } from "node:fs";
import { performance } from "node:perf_hooks";

/** Milliseconds since the epoch, the clock the page's `performance.timeOrigin + now()` also keeps. */
export const epochNow = () => performance.timeOrigin + performance.now();

/** `pid` and every process started under it. */
export function processFamily(pid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // The parent is the second field after the command name, which may hold spaces.
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(entry, stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
    } catch {
      // ended meanwhile
    }
  }
  const all = [String(pid)];
  for (let i = 0; i < all.length; i++) for (const [child, parent] of parents) if (parent === all[i]) all.push(child);
  return all;
}

/** Nanoseconds run and waited for a core by the main threads (thread id = process id) of `pids`. */
function schedstat(pids) {
  let run = 0;
  let wait = 0;
  for (const pid of pids) {
    try {
      const [ran, waited] = readFileSync(`/proc/${pid}/task/${pid}/schedstat`, "utf8").split(" ").map(Number);
      run += ran;
      wait += waited;
    } catch {
      // ended meanwhile: it runs no more
    }
  }
  return { run, wait };
}

/**
 * Samples the page threads `pids` every millisecond or so while `step` runs; answers the step's
 * result and a meter of the CPU time in any span of wall time within it.
 */
export async function sampleWhile(pids, step) {
  const samples = [{ at: epochNow(), ...schedstat(pids) }];
  const timer = setInterval(() => samples.push({ at: epochNow(), ...schedstat(pids) }), 1);
  try {
    const result = await step();
    return { result, meter: new ThreadMeter(samples) };
  } finally {
    clearInterval(timer);
    samples.push({ at: epochNow(), ...schedstat(pids) });
  }
}

export class ThreadMeter {
  constructor(samples) {
    this.samples = samples;
  }

  /** Milliseconds the threads ran (`run`) and waited for a core (`wait`) from `from` to `to` (epoch ms). */
  between(from, to) {
    const a = this.at(from);
    const b = this.at(to);
    return { run: (b.run - a.run) / 1e6, wait: (b.wait - a.wait) / 1e6 };
  }

  /** The counters at `time`, interpolated between the samples around it. */
  at(time) {
    const { samples } = this;
    // The first sample at or after `time` (the last one when none is), found by halving.
    let [low, high] = [1, samples.length - 1];
    while (low < high) {
      const middle = (low + high) >> 1;
      if (samples[middle].at < time) low = middle + 1;
      else high = middle;
    }
    const [before, after] = [samples[low - 1], samples[low]];
    const share = after.at > before.at ? Math.min(1, Math.max(0, (time - before.at) / (after.at - before.at))) : 1;
    return {
      run: before.run + share * (after.run - before.run),
      wait: before.wait + share * (after.wait - before.wait),
    };
  }
}
