import { describe, expect, it, vi } from "vitest";
import { retryConflicts } from "./retry.js";

const failure = (code?: string) => Object.assign(new Error(`failed ${code ?? "plainly"}`), code ? { code } : {});

describe("retryConflicts", () => {
  it.each([
    ["a deadlock", "40P01"],
    ["a serialisation failure", "40001"],
  ])("runs the transaction again after %s", async (_, code) => {
    const run = vi.fn().mockRejectedValueOnce(failure(code)).mockResolvedValueOnce("done");
    await expect(retryConflicts(run)).resolves.toBe("done");
    expect(run).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["a unique violation", failure("23505")],
    ["an error without a code", failure()],
    ["a thrown string", "boom"],
  ])("does not run it again after %s", async (_, error) => {
    const run = vi.fn().mockRejectedValue(error);
    await expect(retryConflicts(run)).rejects.toBe(error);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it("gives up after the last attempt with that attempt's error", async () => {
    const errors = [failure("40P01"), failure("40P01"), failure("40P01")];
    const run = vi.fn();
    for (const error of errors) run.mockRejectedValueOnce(error);
    await expect(retryConflicts(run, errors.length)).rejects.toBe(errors[2]);
    expect(run).toHaveBeenCalledTimes(3);
  });
});
