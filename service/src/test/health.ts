import type { TestService } from "./harness.js";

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
