import { WorkerPool } from "../lib/worker-pool.js";
import type { Tasks } from "./tasks.js";

export type Workers = WorkerPool<Tasks>;

/**
 * The service's worker threads: two, so that one long job does not hold up every other while the
 * event loop still gets its share of a small machine. A thread's heap is bounded well above what a
 * 5 MiB document needs; the time limits are the callers', who know what their job should cost.
 */
export function startWorkers(): Workers {
  return new WorkerPool<Tasks>({ module: new URL("./tasks.ts", import.meta.url), threads: 2, maxWaiting: 32, heapMb: 512, idleMs: 60_000 });
}
