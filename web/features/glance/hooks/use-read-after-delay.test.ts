// @vitest-environment jsdom
import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { READ_DELAY_MS, useReadAfterDelay } from "./use-read-after-delay";

describe("useReadAfterDelay", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function open(initial: string | null) {
    const onRead = vi.fn();
    const hook = renderHook(({ openKey }) => useReadAfterDelay(openKey, () => onRead(openKey)), {
      initialProps: { openKey: initial },
    });
    return { onRead, show: (openKey: string | null) => hook.rerender({ openKey }), hook };
  }

  it("reads a story kept open for the whole delay, once", () => {
    const { onRead } = open("a");
    vi.advanceTimersByTime(READ_DELAY_MS - 1);
    expect(onRead).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(onRead).toHaveBeenCalledExactlyOnceWith("a");
    vi.advanceTimersByTime(READ_DELAY_MS * 3);
    expect(onRead).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["closing", null],
    ["leaving the page", undefined],
  ])("%s within the delay reads nothing", (_name, next) => {
    const { onRead, show, hook } = open("a");
    vi.advanceTimersByTime(READ_DELAY_MS - 1);
    if (next === undefined) hook.unmount();
    else show(next);
    vi.advanceTimersByTime(READ_DELAY_MS * 2);
    expect(onRead).not.toHaveBeenCalled();
  });

  it("opening another story cancels the first and reads only the second, after its own delay", () => {
    const { onRead, show } = open("a");
    vi.advanceTimersByTime(1000);
    show("b");
    vi.advanceTimersByTime(READ_DELAY_MS - 1);
    expect(onRead).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(onRead.mock.calls).toEqual([["b"]]);
  });

  it("does nothing while no story is open", () => {
    const { onRead } = open(null);
    vi.advanceTimersByTime(READ_DELAY_MS * 2);
    expect(onRead).not.toHaveBeenCalled();
  });
});
