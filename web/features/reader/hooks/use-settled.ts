"use client";

import { useEffect, useState } from "react";

/**
 * Whether `key` has stayed the same for `delayMs`. The reader's secondary panels ask for their data
 * only then: moving quickly through articles sends no request for those passed over, and the next
 * article's own request never waits behind them at the service.
 */
export function useSettled(key: string, delayMs: number): boolean {
  const [settled, setSettled] = useState<string | null>(null);
  useEffect(() => {
    const timer = window.setTimeout(() => setSettled(key), delayMs);
    return () => window.clearTimeout(timer);
  }, [key, delayMs]);
  return settled === key;
}
