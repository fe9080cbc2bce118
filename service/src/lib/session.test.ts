import { describe, expect, it } from "vitest";
import { SessionCache } from "./session.js";

describe("SessionCache", () => {
  const far = new Date(Date.UTC(2100, 0, 1));

  it("remembers a token for its time to live, and no longer than the session lasts", () => {
    let now = 1_000;
    const cache = new SessionCache(5_000, () => now);
    cache.remember("Bearer a", "user-a", far, cache.generation);
    cache.remember("Bearer b", "user-b", new Date(2_000), cache.generation);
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
      expect(cache.userFor(token), `${token} at ${at}`).toBe(user);
    }
  });

  it("forgets everything at once, and drops a lookup that was under way meanwhile", () => {
    const cache = new SessionCache();
    cache.remember("Bearer a", "user-a", far, cache.generation);
    const started = cache.generation; // a lookup of token b begins
    cache.forgetAll(); // a sign-out finishes while it runs
    cache.remember("Bearer b", "user-b", far, started);
    expect(cache.userFor("Bearer a")).toBeUndefined();
    expect(cache.userFor("Bearer b")).toBeUndefined();
    cache.remember("Bearer b", "user-b", far, cache.generation);
    expect(cache.userFor("Bearer b")).toBe("user-b");
  });

  it("stays bounded", () => {
    const cache = new SessionCache(5_000, Date.now, 2);
    for (const t of ["a", "b", "c"]) cache.remember(`Bearer ${t}`, t, far, cache.generation);
    expect(cache.userFor("Bearer c")).toBe("c");
    expect([cache.userFor("Bearer a"), cache.userFor("Bearer b")]).toEqual([undefined, undefined]);
  });
});
