"use client";

import { useEffect, useRef } from "react";

/** How long a story's detail must stay open before its items count as read. */
export const READ_DELAY_MS = 1500;

/**
 * Calls `onRead` once `key` has stayed the same, and not null, for `delay`
 * milliseconds. A change of key (another story) or null (closed) before then
 * cancels the pending call.
 */
export function useReadAfterDelay(key: string | null, onRead: () => void, delay: number = READ_DELAY_MS): void {
  const latest = useRef(onRead);
  useEffect(() => {
    latest.current = onRead;
  });
  useEffect(() => {
    if (key === null) return;
    const timer = window.setTimeout(() => latest.current(), delay);
    return () => window.clearTimeout(timer);
  }, [key, delay]);
}
