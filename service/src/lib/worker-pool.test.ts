import { afterAll, describe, expect, it } from "vitest";
import { STALL_BOUND_MS } from "../test/health.js";
import type { tasks } from "../test/pool-tasks.js";
import { PoolBusy, TaskFailed, TaskTimedOut, WorkerPool } from "./worker-pool.js";

const pool = new WorkerPool<typeof tasks>({ module: new URL("../test/pool-tasks.ts", import.meta.url), threads: 1, maxWaiting: 2, heapMb: 64 });
afterAll(() => pool.close());

/** The longest the event loop went without running a timer while `work` was under way. */
async function longestStall(work: Promise<unknown>) {
  let longest = 0;
  let last = performance.now();
  const timer = setInterval(() => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
  }, 20);
  await work.catch(() => undefined);
  clearInterval(timer);
  return longest;
}

describe("worker pool", () => {
  it("runs a TypeScript task on a thread and answers its result", async () => {
    expect(await pool.run("echo", { text: "hello" }, { timeLimitMs: 5000 })).toMatchObject({ text: "hello" });
  });

  it.each([
    ["a job over its time limit", "spin", null, 300, TaskTimedOut, /longer than 300 ms/],
    ["a job that throws", "fail", "no such feed", 5000, TaskFailed, /no such feed/],
    ["a job past its heap limit", "hoard", null, 15_000, TaskFailed, /memory/],
  ] as const)("fails %s, keeps the event loop free, and serves the next job on a fresh thread", async (_, task, input, timeLimitMs, kind, message) => {
    const job = pool.run(task, input as never, { timeLimitMs });
    const stall = longestStall(job);
    await expect(job).rejects.toBeInstanceOf(kind);
    await expect(job).rejects.toThrow(message);
    expect(await stall).toBeLessThan(STALL_BOUND_MS);
    expect(await pool.run("echo", { text: "after" }, { timeLimitMs: 5000 })).toMatchObject({ text: "after" });
  });

  it("refuses work once too many jobs wait, and runs the ones it took", async () => {
    // A thread that is up takes the first job at once; the next two wait.
    await pool.run("echo", { text: "up" }, { timeLimitMs: 5000 });
    const first = pool.run("spin", null, { timeLimitMs: 500 });
    const queued = [pool.run("echo", { text: "a" }, { timeLimitMs: 5000 }), pool.run("echo", { text: "b" }, { timeLimitMs: 5000 })];
    await expect(pool.run("echo", { text: "c" }, { timeLimitMs: 5000 })).rejects.toBeInstanceOf(PoolBusy);
    await expect(first).rejects.toBeInstanceOf(TaskTimedOut);
    expect(await Promise.all(queued)).toMatchObject([{ text: "a" }, { text: "b" }]);
  });
});
