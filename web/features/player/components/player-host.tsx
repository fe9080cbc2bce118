"use client";

// The player as it lives in the frame for the life of the document: the one
// media element, progress saving, what follows the end of an entry, a
// narration waiting to start, picking up the last entry at start, the speed
// rule and the desktop's media controls. It draws nothing visible.

import { useEffect, useMemo, useRef, useState } from "react";
import useSWR from "swr";
import { useShallow } from "zustand/react/shallow";
import { usePreferences } from "@/lib/api/preferences";
import type { AudioVersion } from "@/lib/api/records";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import { usePlayerStore, setPendingAbandonedHandler } from "../store/player-store";
import { useMediaElement } from "../hooks/use-media-element";
import { useElementSync } from "../hooks/use-element-sync";
import { afterCompletion } from "../lib/autoplay";
import { createProgressSaver } from "../lib/progress";
import { findRehydration } from "../lib/rehydrate";
import { PROGRESS_INTERVAL_MS, effectiveSpeed } from "../lib/rules";
import { publishMediaSession } from "../lib/media-session";
import { entryFromQueue } from "../lib/entry";
import { playQueued } from "../store/actions";
import {
  dropFromQueue,
  fetchNarration,
  fetchQueue,
  lastInProgress,
  narrationKey,
  newestEpisodes,
  refetchQueue,
  requestNarration,
  sendProgress,
  useQueue,
} from "../api/queue";

const store = usePlayerStore.getState;

function useProgressSaving(element: HTMLMediaElement | null) {
  const saver = useMemo(() => createProgressSaver(sendProgress), []);
  const episode = usePlayerStore((s) => s.episode);
  const isPlaying = usePlayerStore((s) => s.isPlaying);

  useEffect(() => {
    // The element still holds the entry being replaced: its position is saved before the switch
    // (unless the element was just emptied for a change between audio and video).
    if (element && element.readyState > HTMLMediaElement.HAVE_NOTHING)
      void saver.save(element.currentTime, Number.isFinite(element.duration) ? element.duration : null);
    saver.track(episode?.itemId ?? null, episode?.playbackPosition ?? 0);
  }, [saver, episode, element]);

  const save = useMemo(
    () => () => {
      if (!element || !store().episode?.audioUrl) return;
      void saver.save(element.currentTime, Number.isFinite(element.duration) ? element.duration : store().duration);
    },
    [element, saver],
  );

  useEffect(() => {
    if (!isPlaying) return;
    const timer = window.setInterval(save, PROGRESS_INTERVAL_MS);
    return () => window.clearInterval(timer);
  }, [isPlaying, save]);

  useEffect(() => {
    const onHidden = () => {
      if (document.visibilityState === "hidden") save();
    };
    document.addEventListener("visibilitychange", onHidden);
    window.addEventListener("pagehide", save);
    return () => {
      document.removeEventListener("visibilitychange", onHidden);
      window.removeEventListener("pagehide", save);
    };
  }, [save]);

  return save;
}

/** Applies the speed rule whenever the entry, its show's speed or the preference changes. */
function useSpeedRule(signedIn: boolean) {
  const subscriptionId = usePlayerStore((s) => s.episode?.subscriptionId ?? null);
  const itemId = usePlayerStore((s) => s.episode?.itemId ?? null);
  const showSpeed = useSubscriptionStore((s) =>
    subscriptionId ? s.subscriptions[subscriptionId]?.playback_speed : null,
  );
  const { data: preferences } = usePreferences(signedIn);
  const preferenceSpeed = preferences?.playback_speed;
  useEffect(() => {
    store().setPlaybackRate(effectiveSpeed(showSpeed, preferenceSpeed));
  }, [itemId, showSpeed, preferenceSpeed]);
  return preferences?.autoplay_next === true;
}

/** Starts the waiting narration once the service has it; the stream's "tts_ready" refetches this key. */
function usePendingNarration() {
  const pending = usePlayerStore((s) => s.pendingAutoplay);
  const isPlaying = usePlayerStore((s) => s.isPlaying);
  const key = pending && !isPlaying ? narrationKey(pending.entry.itemId) : null;
  // Outside the desktop program no stream says when it is ready: ask now and then.
  const { data } = useSWR<AudioVersion>(key, { refreshInterval: 5000, shouldRetryOnError: false });
  useEffect(() => {
    if (!pending || isPlaying || data?.status !== "ready" || !data.url) return;
    const entry = { ...pending.entry, audioUrl: data.url, duration: data.duration_seconds ?? pending.entry.duration };
    if (pending.fromQueue) void playQueued(entry);
    else store().play(entry);
  }, [pending, isPlaying, data]);
}

function useRehydration() {
  useEffect(() => {
    if (store().episode) return;
    let cancelled = false;
    store().setRehydrating(true);
    findRehydration({ lastInProgress, narration: fetchNarration })
      .then((found) => {
        if (cancelled || !found || store().episode) return;
        store().hydrate(found.entry, { fromQueue: found.fromQueue });
      })
      .finally(() => {
        if (!cancelled) store().setRehydrating(false);
      });
    return () => {
      cancelled = true;
    };
  }, []);
}

function useMediaSessionPublishing() {
  const { data: queue } = useQueue();
  const next = queue?.data.find((entry) => entry.audio_url && entry.item_id !== store().episode?.itemId);
  const facts = usePlayerStore(
    useShallow((s) => ({
      episode: s.episode,
      isPlaying: s.isPlaying,
      second: Math.floor(s.currentTime),
      duration: s.duration,
      playbackRate: s.playbackRate,
    })),
  );
  const { episode, isPlaying, second, duration, playbackRate } = facts;
  useEffect(() => {
    const state = store();
    publishMediaSession({
      episode,
      isPlaying,
      currentTime: state.currentTime,
      duration,
      playbackRate,
      pause: () => store().pause(),
      resume: () => store().resume(),
      seek: (seconds) => store().seek(seconds),
      nextTrack: next ? () => void playQueued(entryFromQueue(next)) : undefined,
    });
  }, [episode, isPlaying, second, duration, playbackRate, next]);
  useEffect(() => () => publishMediaSession({ ...store(), episode: null }), []);
}

export function PlayerHost() {
  const [parking, setParking] = useState<HTMLDivElement | null>(null);
  const video = usePlayerStore((s) => s.episode?.isVideo ?? false);
  const element = useMediaElement(parking, video);
  const autoplayNext = useSpeedRule(true);
  const autoplayRef = useRef(autoplayNext);
  useEffect(() => {
    autoplayRef.current = autoplayNext;
  }, [autoplayNext]);

  const save = useProgressSaving(element);
  useElementSync(element, {
    onPause: save,
    onEnded: () => {
      save();
      const { episode, fromQueue } = store();
      store().stopped();
      if (!episode) return;
      void afterCompletion(
        { entry: episode, fromQueue },
        {
          autoplayNext: autoplayRef.current,
          queue: fetchQueue,
          removeFromQueue: dropFromQueue,
          playFromQueue: playQueued,
          waitForNarration: (entry) => store().setPendingAutoplay(entry, true),
          requestNarration,
          showEpisodes: newestEpisodes,
          play: (entry) => store().play(entry),
          currentItemId: () => store().episode?.itemId ?? null,
        },
      );
    },
  });
  usePendingNarration();
  useRehydration();
  useMediaSessionPublishing();

  useEffect(() => {
    setPendingAbandonedHandler(refetchQueue);
    // Leaving the signed-in frame is signing out: nothing of the player stays.
    return () => store().reset();
  }, []);

  return (
    <div
      ref={setParking}
      aria-hidden
      className="pointer-events-none fixed bottom-0 left-0 size-px overflow-hidden opacity-0"
    />
  );
}
