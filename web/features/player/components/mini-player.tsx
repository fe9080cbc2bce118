"use client";

// The narrow window's bar above the bottom navigation: what is loaded, how
// far it is, play/pause, and the way to the full player. Shown by
// `MiniPlayer` (./frame-parts) while something is loaded.

import { usePlayerStore } from "../store/player-store";
import { PlayPauseButton } from "./controls";
import { EntrySummary } from "./entry-summary";
import { ProgressLine } from "./progress-line";

export function MiniPlayerBar() {
  const episode = usePlayerStore((s) => s.episode);
  if (!episode) return null;
  return (
    <section
      aria-label="Mini player"
      data-mini-player
      className="relative flex items-center gap-3 border-t border-line bg-raised px-3 py-2"
    >
      <ProgressLine />
      <EntrySummary entry={episode} href="/now-playing" />
      <PlayPauseButton size="small" />
    </section>
  );
}
