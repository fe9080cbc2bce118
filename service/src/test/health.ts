import type { TestService } from "./harness.js";

/**
 * The longest wait between two answers of `/health` that a test accepts while heavy work runs. On
 * a 2-core machine busy with other suites, timers come a few hundred milliseconds late now and then;
 * the work these tests guard against held the event loop for ten seconds to minutes.
 */
export const STALL_BOUND_MS = 3000;

/**
 * Asks `/health` every 50 ms until `work` settles, and answers the work's result with the longest
 * time between two answers. A blocked event loop holds every answer back, however the probes fall.
 */
export async function healthDuring<T>(svc: TestService, work: Promise<T>): Promise<{ result: T; longestGapMs: number; probes: number }> {
  let settled = false;
  const done = work.finally(() => {
    settled = true;
  });
  let longestGapMs = 0;
  let probes = 0;
  let last = performance.now();
  // One more probe once the work is done: the wait for it shows a stall at the very end.
  for (let finished = false; !finished; ) {
    finished = settled;
    const res = await svc.call("GET", "/health");
    if (res.status !== 200) throw new Error(`/health answered ${res.status}`);
    const now = performance.now();
    longestGapMs = Math.max(longestGapMs, now - last);
    last = now;
    probes++;
    if (!finished) await Promise.race([done.catch(() => undefined), new Promise((r) => setTimeout(r, 50))]);
  }
  return { result: await done, longestGapMs, probes };
}
