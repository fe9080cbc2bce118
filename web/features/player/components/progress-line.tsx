"use client";

// The thin line along a player bar's top edge: how far the entry has played.

import { useShallow } from "zustand/react/shallow";
import { usePlayerStore } from "../store/player-store";

/** The position and the length: the element's once it knows it, else the entry's own. */
export function usePlaybackTimes() {
  return usePlayerStore(
    useShallow((s) => ({ currentTime: s.currentTime, duration: s.duration || s.episode?.duration || 0 })),
  );
}

export function ProgressLine() {
  const { currentTime, duration } = usePlaybackTimes();
  const share = duration > 0 ? Math.min(1, currentTime / duration) : 0;
  return (
    <div className="absolute inset-x-0 top-0 h-0.5 bg-line" aria-hidden>
      <div className="h-full bg-accent" style={{ width: `${(share * 100).toFixed(2)}%` }} />
    </div>
  );
}
