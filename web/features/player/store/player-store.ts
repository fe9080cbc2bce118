// The page-wide player's state. The store says what should happen (which
// entry, where, playing or not, how fast); the player host makes the one
// media element follow it and reports back what the element does.

import { create } from "zustand";
import type { PlayerEntry } from "../lib/entry";
import { PENDING_NARRATION_MS, clampPosition, resumePosition } from "../lib/rules";

export interface PendingAutoplay {
  entry: PlayerEntry;
  fromQueue: boolean;
}

export interface PlayerState {
  episode: PlayerEntry | null;
  currentTime: number;
  duration: number;
  isPlaying: boolean;
  isBuffering: boolean;
  error: string | null;
  fromQueue: boolean;
  playbackRate: number;
  pendingAutoplay: PendingAutoplay | null;
  isRehydrating: boolean;
  /** Raised by retry(): the element loads the address again. */
  attempt: number;

  play(entry: PlayerEntry, options?: { fromQueue?: boolean }): void;
  hydrate(entry: PlayerEntry, options?: { fromQueue?: boolean }): void;
  pause(): void;
  resume(): void;
  togglePlay(): void;
  retry(): void;
  seek(seconds: number): void;
  skip(deltaSeconds: number): void;
  setPlaybackRate(rate: number): void;
  setPendingAutoplay(entry: PlayerEntry | null, fromQueue?: boolean): void;
  setRehydrating(value: boolean): void;
  reset(): void;

  // What the element reports.
  reportTime(seconds: number): void;
  reportDuration(seconds: number): void;
  setBuffering(value: boolean): void;
  stopped(error?: string | null): void;
}

/** Called when a waiting narration is given up (the queue is asked for again). */
let onPendingAbandoned: () => void = () => {};
export function setPendingAbandonedHandler(handler: () => void): void {
  onPendingAbandoned = handler;
}

let pendingTimer: ReturnType<typeof setTimeout> | null = null;
function clearPendingTimer() {
  if (pendingTimer !== null) clearTimeout(pendingTimer);
  pendingTimer = null;
}

const IDLE = {
  episode: null,
  currentTime: 0,
  duration: 0,
  isPlaying: false,
  isBuffering: false,
  error: null,
  fromQueue: false,
  playbackRate: 1,
  pendingAutoplay: null,
  isRehydrating: false,
  attempt: 0,
} as const;

function load(entry: PlayerEntry, fromQueue: boolean, playing: boolean) {
  return {
    episode: entry,
    currentTime: resumePosition(entry.playbackPosition, entry.lastPlayedAt, Date.now()),
    duration: entry.duration ?? 0,
    isPlaying: playing && Boolean(entry.audioUrl),
    isBuffering: false,
    error: null,
    fromQueue,
  };
}

export const usePlayerStore = create<PlayerState>((set, get) => ({
  ...IDLE,

  play(entry, options) {
    clearPendingTimer();
    set({ ...load(entry, options?.fromQueue ?? false, true), pendingAutoplay: null });
  },
  hydrate(entry, options) {
    set(load(entry, options?.fromQueue ?? false, false));
  },
  pause() {
    set({ isPlaying: false });
  },
  resume() {
    const { episode } = get();
    if (episode?.audioUrl) set({ isPlaying: true, error: null });
  },
  togglePlay() {
    if (get().isPlaying) get().pause();
    else get().resume();
  },
  retry() {
    const { episode, attempt } = get();
    if (episode?.audioUrl) set({ attempt: attempt + 1, isPlaying: true, error: null });
  },
  seek(seconds) {
    const { episode, duration } = get();
    if (!episode) return;
    set({ currentTime: clampPosition(seconds, duration || episode.duration) });
  },
  skip(delta) {
    get().seek(get().currentTime + delta);
  },
  setPlaybackRate(rate) {
    if (Number.isFinite(rate) && rate > 0) set({ playbackRate: rate });
  },
  setPendingAutoplay(entry, fromQueue = false) {
    clearPendingTimer();
    if (!entry) {
      set({ pendingAutoplay: null });
      return;
    }
    set({ pendingAutoplay: { entry, fromQueue } });
    pendingTimer = setTimeout(() => {
      pendingTimer = null;
      if (get().pendingAutoplay?.entry.itemId !== entry.itemId) return;
      set({ pendingAutoplay: null });
      onPendingAbandoned();
    }, PENDING_NARRATION_MS);
  },
  setRehydrating(value) {
    set({ isRehydrating: value });
  },
  reset() {
    clearPendingTimer();
    set({ ...IDLE });
  },

  reportTime(seconds) {
    if (Number.isFinite(seconds)) set({ currentTime: seconds });
  },
  reportDuration(seconds) {
    if (Number.isFinite(seconds) && seconds > 0) set({ duration: seconds });
  },
  setBuffering(value) {
    if (get().isBuffering !== value) set({ isBuffering: value });
  },
  stopped(error = null) {
    set({ isPlaying: false, isBuffering: false, error });
  },
}));
