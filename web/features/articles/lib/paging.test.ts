import { describe, expect, it } from "vitest";
import { RETRY_DELAY_MS, loadWithOneRetry } from "./paging";

function scripted(outcomes: ("ok" | "fail")[]) {
  const log: string[] = [];
  let call = 0;
  const load = async () => {
    const outcome = outcomes[call++];
    log.push(`load:${outcome}`);
    if (outcome !== "ok") throw new Error(`failure ${call}`);
    return call;
  };
  const hooks = {
    onRetrying: () => log.push("retrying"),
    wait: async (ms: number) => void log.push(`wait:${ms}`),
  };
  return { load, hooks, log };
}

describe("loadWithOneRetry", () => {
  it.each<[string, ("ok" | "fail")[], string[], "ok" | "throws"]>([
    ["first try succeeds", ["ok"], ["load:ok"], "ok"],
    ["retry succeeds", ["fail", "ok"], ["load:fail", "retrying", `wait:${RETRY_DELAY_MS}`, "load:ok"], "ok"],
    [
      "second failure is final",
      ["fail", "fail", "ok"],
      ["load:fail", "retrying", `wait:${RETRY_DELAY_MS}`, "load:fail"],
      "throws",
    ],
  ])("%s", async (_case, outcomes, expectedLog, result) => {
    const { load, hooks, log } = scripted(outcomes);
    const run = loadWithOneRetry(load, hooks);
    if (result === "ok") await expect(run).resolves.toBeTypeOf("number");
    else await expect(run).rejects.toThrow("failure 2");
    expect(log).toEqual(expectedLog);
  });
});
