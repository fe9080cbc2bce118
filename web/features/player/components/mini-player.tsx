"use client";

// The narrow window's bar above the bottom navigation: what is loaded, how
// far it is, play/pause, and the way to the full player. Shown by
// `MiniPlayer` (./frame-parts) while something is loaded.

import { usePlayerStore } from "../store/player-store";
import { PlayPauseButton } from "./controls";
import { EntrySummary } from "./entry-summary";

export function MiniPlayerBar() {
  const episode = usePlayerStore((s) => s.episode);
  const share = usePlayerStore((s) => {
    const duration = s.duration || s.episode?.duration || 0;
    return duration > 0 ? Math.min(1, s.currentTime / duration) : 0;
  });
  if (!episode) return null;
  return (
    <section
      aria-label="Mini player"
      data-mini-player
      className="relative flex items-center gap-3 border-t border-line bg-raised px-3 py-2"
    >
      <div className="absolute inset-x-0 top-0 h-0.5 bg-line" aria-hidden>
        <div className="h-full bg-accent" style={{ width: `${(share * 100).toFixed(2)}%` }} />
      </div>
      <EntrySummary entry={episode} href="/now-playing" />
      <PlayPauseButton size="small" />
    </section>
  );
}
