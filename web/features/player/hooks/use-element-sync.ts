"use client";

// Makes the media element follow the store (address, playing, position,
// speed) and tells the store what the element does (time, length, waiting,
// pauses it was not asked for, errors, the end).

import { useEffect, useRef } from "react";
import { playbackAddress } from "@/lib/image-relay";
import { isOffline } from "@/lib/network/store";
import { usePlayerStore } from "../store/player-store";
import { SEEK_TOLERANCE_SECONDS, playFailureText } from "../lib/rules";

function inRanges(ranges: TimeRanges, time: number): boolean {
  for (let i = 0; i < ranges.length; i += 1) {
    if (time >= ranges.start(i) && time <= ranges.end(i)) return true;
  }
  return false;
}

/** Seeks when the stored position and the element's differ noticeably. */
function followPosition(element: HTMLMediaElement, target: number) {
  if (Math.abs(element.currentTime - target) <= SEEK_TOLERANCE_SECONDS) return;
  if (element.readyState < HTMLMediaElement.HAVE_METADATA) return;
  // Without a length yet, only a place already fetched can be reached.
  if (!Number.isFinite(element.duration) && !inRanges(element.buffered, target)) return;
  element.currentTime = target;
}

export interface ElementEvents {
  onPause(): void;
  onEnded(): void;
}

export function useElementSync(element: HTMLMediaElement | null, events: ElementEvents) {
  const url = usePlayerStore((s) => s.episode?.audioUrl ?? null);
  const isPlaying = usePlayerStore((s) => s.isPlaying);
  const rate = usePlayerStore((s) => s.playbackRate);
  const attempt = usePlayerStore((s) => s.attempt);
  const handlers = useRef(events);
  // Until the element has reached the stored position its time reports are the start, not progress.
  const settling = useRef(true);

  useEffect(() => {
    handlers.current = events;
  });

  useEffect(() => {
    if (!element) return;
    settling.current = true;
    // Chosen as the entry loads (or is retried), so going offline mid-play does not restart it.
    if (url) element.src = playbackAddress(url, isOffline());
    else element.removeAttribute("src");
    element.load();
  }, [element, url, attempt]);

  useEffect(() => {
    if (!element || !url) return;
    if (isPlaying) {
      element.play().catch((error: unknown) => {
        const text = playFailureText(error);
        if (text !== null) usePlayerStore.getState().stopped(text);
      });
    } else if (!element.paused) {
      element.pause();
    }
  }, [element, url, isPlaying]);

  useEffect(() => {
    if (!element) return;
    element.defaultPlaybackRate = rate;
    element.playbackRate = rate;
  }, [element, rate]);

  useEffect(() => {
    if (!element) return;
    return usePlayerStore.subscribe((state, previous) => {
      if (state.currentTime !== previous.currentTime && !settling.current) followPosition(element, state.currentTime);
    });
  }, [element]);

  useEffect(() => {
    if (!element) return;
    const store = usePlayerStore.getState;
    // Until the element has reached the stored position its time is the start, not progress.
    const reportTime = () => {
      if (!settling.current) store().reportTime(element.currentTime);
    };
    const listeners: [string, () => void][] = [
      [
        "loadedmetadata",
        () => {
          store().reportDuration(element.duration);
          element.playbackRate = store().playbackRate;
          const target = store().currentTime;
          if (target > 0) element.currentTime = target;
          settling.current = false;
        },
      ],
      ["durationchange", () => store().reportDuration(element.duration)],
      [
        "timeupdate",
        () => {
          // Nothing shows the position while the page is hidden: the store (and every bar that
          // draws it) catches up when the page is shown, a pause or a seek.
          if (document.visibilityState !== "hidden") reportTime();
        },
      ],
      ["seeked", reportTime],
      ["waiting", () => store().setBuffering(true)],
      ["playing", () => store().setBuffering(false)],
      ["canplay", () => store().setBuffering(false)],
      [
        "play",
        () => {
          if (!store().isPlaying) store().resume();
        },
      ],
      [
        "pause",
        () => {
          reportTime();
          if (store().isPlaying && !element.ended) store().pause();
          handlers.current.onPause();
        },
      ],
      ["ended", () => handlers.current.onEnded()],
      [
        "error",
        () => {
          if (!element.getAttribute("src")) return;
          store().stopped(element.error?.message || "Playback error");
        },
      ],
    ];
    const onShown = () => {
      if (document.visibilityState !== "hidden") reportTime();
    };
    for (const [name, listener] of listeners) element.addEventListener(name, listener);
    document.addEventListener("visibilitychange", onShown);
    return () => {
      for (const [name, listener] of listeners) element.removeEventListener(name, listener);
      document.removeEventListener("visibilitychange", onShown);
    };
  }, [element]);
}
