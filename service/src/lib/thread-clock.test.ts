import { setTimeout as sleep } from "node:timers/promises";
import { describe, expect, it } from "vitest";
import { threadCpuMs } from "./thread-clock.js";

describe("the thread's CPU clock", () => {
  it.runIf(process.platform === "linux")("counts work the thread does, not the time it waits", async () => {
    const beforeWait = threadCpuMs();
    await sleep(300);
    const waited = threadCpuMs() - beforeWait;
    // Waking from a timer costs microseconds; a wall clock would have moved 300 ms.
    expect(waited).toBeLessThan(150);

    const beforeWork = threadCpuMs();
    let x = 0;
    for (const until = performance.now() + 100; performance.now() < until; ) x += Math.sqrt(x + 1);
    expect(x).toBeGreaterThan(0);
    expect(threadCpuMs() - beforeWork).toBeGreaterThan(0);
  });
});
