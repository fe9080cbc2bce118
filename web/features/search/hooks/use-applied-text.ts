"use client";

// Typed text reaches the search only once typing pauses, so each word asks
// the service once rather than once per key. The first character of a search
// (and clearing it) applies at once: there is nothing on screen to keep.

import { useEffect, useState } from "react";

export const APPLY_DELAY_MS = 120;

export function useAppliedText(text: string, delay = APPLY_DELAY_MS): string {
  const [applied, setApplied] = useState(text);
  if (text !== applied && (applied.trim() === "" || text.trim() === "")) setApplied(text);
  useEffect(() => {
    if (text === applied) return;
    const timer = window.setTimeout(() => setApplied(text), delay);
    return () => window.clearTimeout(timer);
  }, [text, applied, delay]);
  return applied;
}
