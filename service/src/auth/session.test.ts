import { describe, expect, it } from "vitest";
import { SessionCache } from "./session.js";

describe("SessionCache", () => {
  const far = new Date(Date.UTC(2100, 0, 1));
  const caller = (userId: string) => ({ userId, sessionId: `session of ${userId}` });

  it("remembers a token for its time to live, and no longer than the session lasts", () => {
    let now = 1_000;
    const cache = new SessionCache(5_000, () => now);
    cache.remember("Bearer a", caller("user-a"), far, cache.generation);
    cache.remember("Bearer b", caller("user-b"), new Date(2_000), cache.generation);
    const cases: Array<[number, string, string | undefined]> = [
      [1_000, "Bearer a", "user-a"],
      [1_999, "Bearer b", "user-b"],
      [2_000, "Bearer b", undefined], // the session itself ended
      [5_999, "Bearer a", "user-a"],
      [6_000, "Bearer a", undefined], // the time to live ran out
      [1_000, "Bearer c", undefined],
    ];
    for (const [at, token, user] of cases) {
      now = at;
      expect(cache.callerFor(token)?.userId, `${token} at ${at}`).toBe(user);
    }
  });

  it("forgets everything at once, and drops a lookup that was under way meanwhile", () => {
    const cache = new SessionCache();
    cache.remember("Bearer a", caller("user-a"), far, cache.generation);
    const started = cache.generation; // a lookup of token b begins
    cache.forgetAll(); // a sign-out finishes while it runs
    cache.remember("Bearer b", caller("user-b"), far, started);
    expect(cache.callerFor("Bearer a")?.userId).toBeUndefined();
    expect(cache.callerFor("Bearer b")?.userId).toBeUndefined();
    cache.remember("Bearer b", caller("user-b"), far, cache.generation);
    expect(cache.callerFor("Bearer b")?.userId).toBe("user-b");
  });

  it("stays bounded", () => {
    const cache = new SessionCache(5_000, Date.now, 2);
    for (const t of ["a", "b", "c"]) cache.remember(`Bearer ${t}`, caller(t), far, cache.generation);
    expect(cache.callerFor("Bearer c")?.userId).toBe("c");
    expect([cache.callerFor("Bearer a")?.userId, cache.callerFor("Bearer b")?.userId]).toEqual([undefined, undefined]);
  });
});
