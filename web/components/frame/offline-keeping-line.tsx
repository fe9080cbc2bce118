"use client";

// A quiet line at the top of the frame while the desktop shell downloads what
// the user chose to read offline, from the shell's "offline-keeping" events
// ({done, total, running}); it goes when the run ends.

import { useEffect, useState } from "react";
import { isInShell, listenUntilCleanup } from "@/lib/shell/bridge";

export const KEEPING_EVENT = "offline-keeping";

export interface KeepingProgress {
  done: number;
  total: number;
}

/** The progress to show for an event's payload, or null when nothing is running. */
export function keepingProgress(payload: unknown): KeepingProgress | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { done, total, running } = payload as { done?: unknown; total?: unknown; running?: unknown };
  if (running !== true || typeof done !== "number" || typeof total !== "number") return null;
  if (!Number.isFinite(done) || !Number.isFinite(total) || total <= 0) return null;
  return { done: Math.min(Math.max(0, Math.floor(done)), Math.floor(total)), total: Math.floor(total) };
}

export function OfflineKeepingLine() {
  const [progress, setProgress] = useState<KeepingProgress | null>(null);
  useEffect(() => {
    if (!isInShell()) return;
    return listenUntilCleanup<unknown>(KEEPING_EVENT, (payload) => setProgress(keepingProgress(payload)));
  }, []);

  if (!progress) return null;
  const { done, total } = progress;
  return (
    <div role="status" className="flex items-center gap-3 px-4 py-0.5 text-[11px] text-muted">
      <span>
        Keeping articles for offline reading: {done} of {total}
      </span>
      <progress className="h-1 w-24 accent-accent" max={total} value={done} aria-hidden />
    </div>
  );
}
