"use client";

// The player bar the frame keeps below the content from medium windows up,
// while something is loaded: what plays, skip back, play/pause, skip
// forward, and the way to the full player on /now-playing. It takes a fixed row of the
// frame's own layout, so it never covers a screen, and says what the
// playback does to assistive technology without taking the focus.

import { useState } from "react";
import { clsx } from "clsx";
import { Maximize2, Podcast } from "lucide-react";
import { AppLink as Link } from "@/components/ui/app-link";
import { usePlayerStore } from "../store/player-store";
import { formatPlaybackTime, playbackAnnouncement } from "../lib/rules";
import { PlayPauseButton, SkipButton } from "./controls";
import { EntrySummary } from "./entry-summary";
import { ProgressLine, usePlaybackTimes } from "./progress-line";

/** The bar's height; the frame's placeholder while its code loads has the same. */
export const COMPACT_PLAYER_HEIGHT = "h-16";

const linkButton =
  "inline-flex size-10 shrink-0 items-center justify-center rounded-full text-ink hover:bg-surface focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent";

/** A polite status line that speaks when the playback changes, not when the bar first appears. */
function PlaybackStatus() {
  const text = usePlayerStore((s) => playbackAnnouncement(s));
  const [seen, setSeen] = useState(text);
  const [spoken, setSpoken] = useState("");
  if (seen !== text) {
    setSeen(text);
    setSpoken(text);
  }
  return (
    <p role="status" aria-live="polite" className="sr-only">
      {spoken}
    </p>
  );
}

function PlaybackTime() {
  const { currentTime, duration } = usePlaybackTimes();
  return (
    <span className="hidden shrink-0 text-xs tabular-nums text-muted lg:inline">
      {formatPlaybackTime(currentTime)} / {formatPlaybackTime(duration)}
    </span>
  );
}

export function CompactPlayerBar() {
  const episode = usePlayerStore((s) => s.episode);
  if (!episode) return null;
  return (
    <section
      aria-label="Player"
      data-compact-player
      className={clsx(
        "relative flex shrink-0 items-center gap-3 border-t border-line bg-raised px-4",
        COMPACT_PLAYER_HEIGHT,
      )}
    >
      <ProgressLine />
      <EntrySummary entry={episode} placeholder={<Podcast className="size-5 text-muted" />} />
      <PlaybackTime />
      <div className="flex shrink-0 items-center gap-1">
        <SkipButton direction="back" size="small" />
        <PlayPauseButton size="small" />
        <SkipButton direction="forward" size="small" />
      </div>
      <Link href="/now-playing" aria-label="Expand player" title="Expand player" className={linkButton}>
        <Maximize2 className="size-5" aria-hidden />
      </Link>
      <PlaybackStatus />
    </section>
  );
}
