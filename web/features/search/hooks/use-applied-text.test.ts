// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { APPLY_DELAY_MS, useAppliedText } from "./use-applied-text";

describe("useAppliedText", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const typing = () => renderHook(({ text }) => useAppliedText(text), { initialProps: { text: "" } });

  it("applies the first character at once and later text once typing pauses", () => {
    const hook = typing();
    hook.rerender({ text: "r" });
    expect(hook.result.current).toBe("r");

    hook.rerender({ text: "ru" });
    act(() => void vi.advanceTimersByTime(APPLY_DELAY_MS - 20));
    hook.rerender({ text: "rus" });
    act(() => void vi.advanceTimersByTime(APPLY_DELAY_MS - 20));
    // Each key started the wait again: nothing past "r" yet.
    expect(hook.result.current).toBe("r");
    act(() => void vi.advanceTimersByTime(20));
    expect(hook.result.current).toBe("rus");
  });

  it("clears at once, and a new search after clearing starts at once", () => {
    const hook = typing();
    hook.rerender({ text: "rust" });
    hook.rerender({ text: "" });
    expect(hook.result.current).toBe("");
    hook.rerender({ text: "k" });
    expect(hook.result.current).toBe("k");
  });
});
