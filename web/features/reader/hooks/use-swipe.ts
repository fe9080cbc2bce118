"use client";

// A horizontal swipe slides the reader's text aside, then moves to the
// neighbouring item. Another item drops a pending slide.

import { useEffect, useRef, useState, type TouchEvent } from "react";
import { SWIPE_SLIDE_MS, swipeDirection } from "../lib/swipe";

type Direction = "next" | "previous";

export function useSwipe(
  resetKey: string,
  canMove: (direction: Direction) => boolean,
  onMove: (direction: Direction) => void,
) {
  const touchStart = useRef<{ x: number; y: number } | null>(null);
  const slideTimer = useRef<number | null>(null);
  const [slide, setSlide] = useState<Direction | null>(null);

  useEffect(() => {
    setSlide(null);
    if (slideTimer.current !== null) window.clearTimeout(slideTimer.current);
    slideTimer.current = null;
  }, [resetKey]);
  useEffect(
    () => () => {
      if (slideTimer.current !== null) window.clearTimeout(slideTimer.current);
    },
    [],
  );

  const onTouchStart = (event: TouchEvent) => {
    const touch = event.touches[0];
    touchStart.current = event.touches.length === 1 && touch ? { x: touch.clientX, y: touch.clientY } : null;
  };
  const onTouchEnd = (event: TouchEvent) => {
    const start = touchStart.current;
    const touch = event.changedTouches[0];
    touchStart.current = null;
    if (!start || !touch || slideTimer.current !== null) return;
    const direction = swipeDirection(touch.clientX - start.x, touch.clientY - start.y);
    if (!direction || !canMove(direction)) return;
    setSlide(direction);
    slideTimer.current = window.setTimeout(() => {
      slideTimer.current = null;
      setSlide(null);
      onMove(direction);
    }, SWIPE_SLIDE_MS);
  };

  return { slide, handlers: { onTouchStart, onTouchEnd } };
}
