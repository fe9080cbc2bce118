"use client";

// Pull-to-refresh on touch screens: a finger that starts on the list while it
// is scrolled to its top and moves down by at least 60 px refreshes it. The
// handlers go on an element around the list, so an empty list refreshes too.

import { useRef, useState, type RefObject, type TouchEvent } from "react";

export const PULL_REFRESH_PX = 60;
/** The indicator stops following the finger here. */
const PULL_SHOWN_MAX_PX = 96;

export function usePullToRefresh(scrollRef: RefObject<HTMLElement | null>, onRefresh: () => void) {
  const startY = useRef<number | null>(null);
  const [pulled, setPulled] = useState(0);

  const onTouchStart = (event: TouchEvent) => {
    const atTop = (scrollRef.current?.scrollTop ?? 0) <= 0;
    startY.current = atTop && event.touches.length === 1 ? event.touches[0].clientY : null;
  };
  const onTouchMove = (event: TouchEvent) => {
    if (startY.current === null) return;
    const dy = event.touches[0].clientY - startY.current;
    setPulled(Math.max(0, Math.min(dy, PULL_SHOWN_MAX_PX)));
  };
  const cancel = () => {
    startY.current = null;
    setPulled(0);
  };
  const end = (event: TouchEvent) => {
    const start = startY.current;
    cancel();
    const touch = event.changedTouches[0];
    if (start !== null && touch && touch.clientY - start >= PULL_REFRESH_PX) onRefresh();
  };

  return {
    /** How far the list is pulled, in px, for the indicator. */
    pulled,
    ready: pulled >= PULL_REFRESH_PX,
    handlers: { onTouchStart, onTouchMove, onTouchEnd: end, onTouchCancel: cancel },
  };
}
