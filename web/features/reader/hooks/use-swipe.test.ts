// @vitest-environment jsdom
import { act, cleanup, renderHook } from "@testing-library/react";
import type { TouchEvent } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SWIPE_SLIDE_MS } from "../lib/swipe";
import { useSwipe } from "./use-swipe";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const point = (x: number, y: number) => ({ clientX: x, clientY: y });

function setup(canMove: (direction: "next" | "previous") => boolean = () => true) {
  const onMove = vi.fn();
  const hook = renderHook(({ id }) => useSwipe(id, canMove, onMove), { initialProps: { id: "a" } });
  const swipe = (dx: number, dy: number) =>
    act(() => {
      hook.result.current.handlers.onTouchStart({ touches: [point(200, 300)] } as unknown as TouchEvent);
      hook.result.current.handlers.onTouchEnd({ changedTouches: [point(200 + dx, 300 + dy)] } as unknown as TouchEvent);
    });
  return { ...hook, onMove, swipe };
}

describe("swiping between articles", () => {
  it.each([
    ["a swipe to the left", -120, 10, "next"],
    ["a swipe to the right", 120, -10, "previous"],
  ] as const)("slides the text aside, then moves on %s", (_case, dx, dy, direction) => {
    const { result, onMove, swipe } = setup();
    swipe(dx, dy);
    expect(result.current.slide).toBe(direction);
    expect(onMove).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(SWIPE_SLIDE_MS));
    expect(onMove).toHaveBeenCalledExactlyOnceWith(direction);
    expect(result.current.slide).toBeNull();
  });

  it.each([
    ["a short movement", -20, 0],
    ["a mostly vertical one", -80, 200],
  ])("leaves %s to scrolling", (_case, dx, dy) => {
    const { result, onMove, swipe } = setup();
    swipe(dx, dy);
    act(() => vi.advanceTimersByTime(SWIPE_SLIDE_MS * 2));
    expect(result.current.slide).toBeNull();
    expect(onMove).not.toHaveBeenCalled();
  });

  it("does not slide towards a neighbour that is not there", () => {
    const canMove = vi.fn((direction: "next" | "previous") => direction === "previous");
    const { result, onMove, swipe } = setup(canMove);
    swipe(-120, 0);
    act(() => vi.advanceTimersByTime(SWIPE_SLIDE_MS * 2));
    expect(canMove).toHaveBeenCalledWith("next");
    expect(result.current.slide).toBeNull();
    expect(onMove).not.toHaveBeenCalled();
  });

  it("takes one swipe at a time, and drops a pending one when another article comes", () => {
    const { result, onMove, swipe, rerender } = setup();
    swipe(-120, 0);
    swipe(120, 0);
    expect(result.current.slide).toBe("next");
    rerender({ id: "b" });
    expect(result.current.slide).toBeNull();
    act(() => vi.advanceTimersByTime(SWIPE_SLIDE_MS * 2));
    expect(onMove).not.toHaveBeenCalled();
    swipe(120, 0);
    act(() => vi.advanceTimersByTime(SWIPE_SLIDE_MS));
    expect(onMove).toHaveBeenCalledExactlyOnceWith("previous");
  });
});
