"use client";

import { useState } from "react";
import { toast } from "@/lib/toast";

/**
 * One account change at a time: `run` refuses while one is under way, and a
 * failure becomes a toast with the service's message or the given text.
 * Resolves true when the task finished.
 */
export function useBusyTask() {
  const [busy, setBusy] = useState(false);
  async function run(task: () => Promise<unknown>, failure: string): Promise<boolean> {
    if (busy) return false;
    setBusy(true);
    try {
      await task();
      return true;
    } catch (thrown) {
      toast.error((thrown as Error).message || failure);
      return false;
    } finally {
      setBusy(false);
    }
  }
  return { busy, run };
}
