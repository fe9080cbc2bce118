import { describe, expect, it } from "vitest";
import { runKeyedLimited } from "./keyed-limit.js";

describe("keyed limit", () => {
  it("keeps each key within its limit while other keys go ahead", async () => {
    const running = new Map<string, number>();
    const most = new Map<string, number>();
    const order: string[] = [];
    const items = ["a1", "a2", "a3", "a4", "b1", "c1"];
    await runKeyedLimited(items, (i) => i[0], { total: 3, perKey: 2 }, async (item) => {
      const key = item[0];
      running.set(key, (running.get(key) ?? 0) + 1);
      most.set(key, Math.max(most.get(key) ?? 0, running.get(key)!));
      order.push(item);
      await new Promise((r) => setTimeout(r, 20));
      running.set(key, running.get(key)! - 1);
    });
    expect(Object.fromEntries(most)).toEqual({ a: 2, b: 1, c: 1 });
    // b1 starts beside the first two of a, not after all four.
    expect(order.slice(0, 3)).toEqual(["a1", "a2", "b1"]);
    expect([...order].sort()).toEqual([...items].sort());
  });

  it("finishes the rest and then reports the first failure", async () => {
    const done: number[] = [];
    const run = runKeyedLimited([1, 2, 3], () => "k", { total: 2, perKey: 1 }, async (n) => {
      if (n === 1) throw new Error("one failed");
      done.push(n);
    });
    await expect(run).rejects.toThrow("one failed");
    expect(done).toEqual([2, 3]);
  });

  it("resolves at once with nothing to do", async () => {
    await expect(runKeyedLimited([], () => "k", { total: 1, perKey: 1 }, async () => {})).resolves.toBeUndefined();
  });
});
