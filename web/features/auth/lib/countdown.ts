"use client";

import { useCallback, useEffect, useState } from "react";

export const RESEND_SECONDS = 30;

/** A seconds count-down; `restart` starts it again from the top. */
export function useCountdown(seconds: number = RESEND_SECONDS) {
  const [left, setLeft] = useState(seconds);
  useEffect(() => {
    if (left <= 0) return;
    const timer = window.setTimeout(() => setLeft((n) => n - 1), 1000);
    return () => window.clearTimeout(timer);
  }, [left]);
  const restart = useCallback(() => setLeft(seconds), [seconds]);
  return { left, restart };
}

/** The label of the resend button. */
export function resendLabel(left: number): string {
  return left > 0 ? `Resend in ${left}s` : "Resend";
}
