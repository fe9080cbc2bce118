// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useSettled } from "./use-settled";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("useSettled", () => {
  it("turns true once the key has stayed for the delay, not before", () => {
    const { result } = renderHook(() => useSettled("a", 500));
    expect(result.current).toBe(false);
    act(() => vi.advanceTimersByTime(499));
    expect(result.current).toBe(false);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current).toBe(true);
  });

  it("starts again for a new key and never settles on one passed over", () => {
    const { result, rerender } = renderHook(({ key }) => useSettled(key, 500), { initialProps: { key: "a" } });
    act(() => vi.advanceTimersByTime(400));
    rerender({ key: "b" });
    act(() => vi.advanceTimersByTime(400));
    expect(result.current).toBe(false);
    rerender({ key: "c" });
    act(() => vi.advanceTimersByTime(499));
    expect(result.current).toBe(false);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current).toBe(true);
  });

  it("is false at once when the key changes after settling", () => {
    const { result, rerender } = renderHook(({ key }) => useSettled(key, 500), { initialProps: { key: "a" } });
    act(() => vi.advanceTimersByTime(500));
    expect(result.current).toBe(true);
    rerender({ key: "b" });
    expect(result.current).toBe(false);
  });
});
