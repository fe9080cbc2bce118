"use client";

// The player's controls, shared by the now-playing page and the player bars:
// skip back, play/pause, skip forward, the position slider and the speed.

import { clsx } from "clsx";
import { Loader2, Pause, Play } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { SkipButton as SharedSkipButton } from "@/components/ui/skip-button";
import { usePlayerStore } from "../store/player-store";
import { SPEEDS, formatPlaybackTime, speedLabel } from "../lib/rules";

const round =
  "inline-flex items-center justify-center rounded-full text-ink hover:bg-surface focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent disabled:opacity-50";

export function PlayPauseButton({ size = "large" }: { size?: "large" | "small" }) {
  const { isPlaying, isBuffering, canPlay, togglePlay } = usePlayerStore(
    useShallow((s) => ({
      isPlaying: s.isPlaying,
      isBuffering: s.isBuffering,
      canPlay: Boolean(s.episode?.audioUrl),
      togglePlay: s.togglePlay,
    })),
  );
  const label = isPlaying ? "Pause" : "Play";
  const Icon = isPlaying ? Pause : Play;
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      disabled={!canPlay}
      onClick={togglePlay}
      className={clsx(
        round,
        "bg-accent text-accent-ink hover:bg-accent hover:opacity-90",
        size === "large" ? "size-16" : "size-10",
      )}
    >
      {isBuffering && isPlaying ? (
        <Loader2 className={clsx("animate-spin", size === "large" ? "size-7" : "size-5")} aria-hidden />
      ) : (
        <Icon className={size === "large" ? "size-7" : "size-5"} aria-hidden />
      )}
    </button>
  );
}

/** "Rewind 15s" or "Skip 30s", for the entry loaded. */
export function SkipButton({ direction, size = "large" }: { direction: "back" | "forward"; size?: "large" | "small" }) {
  const skip = usePlayerStore((s) => s.skip);
  const loaded = usePlayerStore((s) => Boolean(s.episode?.audioUrl));
  return (
    <SharedSkipButton
      direction={direction}
      onSkip={skip}
      disabled={!loaded}
      className={clsx(round, size === "large" ? "size-12" : "size-10")}
      iconClassName={size === "large" ? "size-6" : "size-5"}
    />
  );
}

export function TransportControls() {
  return (
    <div className="flex items-center justify-center gap-6">
      <SkipButton direction="back" />
      <PlayPauseButton />
      <SkipButton direction="forward" />
    </div>
  );
}

export function ProgressSlider() {
  const { currentTime, duration, seek } = usePlayerStore(
    useShallow((s) => ({ currentTime: s.currentTime, duration: s.duration || s.episode?.duration || 0, seek: s.seek })),
  );
  return (
    <div className="flex flex-col gap-1">
      <input
        type="range"
        aria-label="Seek"
        min={0}
        max={Math.max(duration, 1)}
        step={1}
        value={Math.min(currentTime, Math.max(duration, 1))}
        aria-valuetext={`${formatPlaybackTime(currentTime)} of ${formatPlaybackTime(duration)}`}
        onChange={(event) => seek(Number(event.currentTarget.value))}
        disabled={duration <= 0}
        className="w-full accent-[var(--color-accent)]"
      />
      <div className="flex justify-between text-xs tabular-nums text-muted">
        <span>{formatPlaybackTime(currentTime)}</span>
        <span>{formatPlaybackTime(duration)}</span>
      </div>
    </div>
  );
}

export function SpeedSelect() {
  const rate = usePlayerStore((s) => s.playbackRate);
  const setRate = usePlayerStore((s) => s.setPlaybackRate);
  const options = (SPEEDS as readonly number[]).includes(rate) ? SPEEDS : [...SPEEDS, rate].sort((a, b) => a - b);
  return (
    <label className="inline-flex items-center gap-2 text-sm text-muted">
      Speed
      <select
        value={String(rate)}
        onChange={(event) => setRate(Number(event.currentTarget.value))}
        className="rounded-lg border border-line bg-raised px-2 py-1 text-ink focus-visible:outline-2 focus-visible:outline-accent"
      >
        {options.map((speed) => (
          <option key={speed} value={String(speed)}>
            {speedLabel(speed)}
          </option>
        ))}
      </select>
    </label>
  );
}
