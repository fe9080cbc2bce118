import { readFileSync } from "node:fs";

const SCHEDSTAT = "/proc/thread-self/schedstat";

function readCpuMs(): number {
  // The first field is the nanoseconds this thread has run on a CPU.
  return Number(readFileSync(SCHEDSTAT, "utf8").split(" ", 1)[0]) / 1e6;
}

const cpuReadable = (() => {
  try {
    return Number.isFinite(readCpuMs());
  } catch {
    return false;
  }
})();

/**
 * Milliseconds of CPU the calling thread has used, from the kernel's account of it; wall time where
 * that account cannot be read. Work measured this way costs the same on a busy machine as on an idle
 * one, where wall time would also count the turns other processes had the CPU. Only differences
 * between two readings mean anything.
 */
export function threadCpuMs(): number {
  return cpuReadable ? readCpuMs() : performance.now();
}
