import { describe, expect, it, vi } from "vitest";
import { mutate } from "swr";
import { cache } from "swr/_internal";
import { errorText, runOptimistic, type Notifier } from "./optimistic";
import { keyPath, patchCache } from "./api/cache-patch";

function recorder() {
  const shown: string[] = [];
  const notify: Notifier = {
    success: (message) => shown.push(`ok: ${message}`),
    error: (message) => shown.push(`error: ${message}`),
  };
  return { shown, notify };
}

describe("runOptimistic", () => {
  it("keeps the change and confirms it when the service accepts", async () => {
    const { shown, notify } = recorder();
    const undo = vi.fn();
    const outcome = await runOptimistic(
      {
        apply: () => undo,
        send: async () => ({ message: "3 feeds muted" }),
        success: (r) => r.message,
        failure: "Failed",
      },
      notify,
    );
    expect(outcome).toEqual({ ok: true, result: { message: "3 feeds muted" } });
    expect(undo).not.toHaveBeenCalled();
    expect(shown).toEqual(["ok: 3 feeds muted"]);
  });

  it("undoes every step, newest first, then names the failure and runs the follow-up", async () => {
    const { shown, notify } = recorder();
    const order: string[] = [];
    const onFailure = vi.fn(() => order.push("reload"));
    const outcome = await runOptimistic(
      {
        apply: () => [() => order.push("store"), () => order.push("cache")],
        send: () => Promise.reject(new Error("HTTP 500")),
        success: "Done",
        failure: "Failed to update pin status",
        onFailure,
      },
      notify,
    );
    expect(outcome.ok).toBe(false);
    expect(order).toEqual(["cache", "store", "reload"]);
    expect(shown).toEqual(["error: Failed to update pin status"]);
  });

  it("still runs the remaining undos when one throws, and takes the failure text from the error", async () => {
    const { shown, notify } = recorder();
    const restored = vi.fn();
    vi.spyOn(console, "error").mockImplementation(() => {});
    await runOptimistic(
      {
        apply: () => [
          restored,
          () => {
            throw new Error("gone");
          },
        ],
        send: () => Promise.reject(new Error("offline")),
        failure: errorText("Failed to save notes"),
      },
      notify,
    );
    expect(restored).toHaveBeenCalledOnce();
    expect(shown).toEqual(["error: offline"]);
    expect(errorText("Failed to save notes")({})).toBe("Failed to save notes");
  });
});

describe("patchCache", () => {
  it("rewrites the matching cached answers and puts them back on undo", async () => {
    await mutate("/subscriptions?limit=50", [{ id: "a", is_pinned: false }], { revalidate: false });
    await mutate("$inf$/items?subscription_id=a", [{ data: [{ id: "i1", is_read: false }] }], { revalidate: false });
    await mutate("/tags", [{ id: "t" }], { revalidate: false });

    const pin = (list: { id: string; is_pinned: boolean }[]) => list.map((s) => ({ ...s, is_pinned: true }));
    const undo = patchCache(
      (key) => keyPath(key) === "/subscriptions",
      (data: { id: string; is_pinned: boolean }[]) => pin(data),
    );
    const untouched = patchCache(
      (key) => keyPath(key) === "/items",
      (pages: unknown[]) => pages,
    );
    await Promise.resolve();
    expect(cache.get("/subscriptions?limit=50")?.data).toEqual([{ id: "a", is_pinned: true }]);
    expect(cache.get("/tags")?.data).toEqual([{ id: "t" }]);

    undo();
    untouched();
    await Promise.resolve();
    expect(cache.get("/subscriptions?limit=50")?.data).toEqual([{ id: "a", is_pinned: false }]);
    expect(cache.get("$inf$/items?subscription_id=a")?.data).toEqual([{ data: [{ id: "i1", is_read: false }] }]);
  });

  it.each([
    ["/subscriptions?limit=5", "/subscriptions"],
    ["$inf$/items?subscription_ids=a", "/items"],
    ["/folders", "/folders"],
  ])("keyPath(%s) is %s", (key, path) => {
    expect(keyPath(key)).toBe(path);
  });
});
