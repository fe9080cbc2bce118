"use client";

// "Listen to article": finds or asks for the narration that matches what is
// shown (original or translation, feed or full content) and hands it to the
// player; meanwhile the button shows that audio is being generated.

import { useEffect, useRef, useState } from "react";
import { toast } from "@/lib/toast";
import { mutate } from "swr";
import type { Item } from "@/lib/api/records";
import { itemArtwork } from "@/lib/item-artwork";
import { audioKey, fetchAudio, requestAudio, useAudioVersion } from "../api/reader";
import {
  NARRATION_WAIT_MS,
  narrationErrorMessage,
  playableVersion,
  sameNarration,
  type AudioVersion,
  type NarrationBasis,
  type NarrationPlayer,
} from "../lib/narration";

export function useNarration(
  item: Item | undefined,
  basis: NarrationBasis,
  offered: boolean,
  player: NarrationPlayer | undefined,
) {
  const id = item?.id ?? null;
  const [waiting, setWaiting] = useState(false);
  const [requested, setRequested] = useState(false);
  const timer = useRef<number | null>(null);
  const version = useAudioVersion(id, basis.language, offered && requested, waiting);

  const current = player?.current() ?? null;
  const holdsThis = Boolean(current && id && current.itemId === id && sameNarration(basis, current));
  const playing = holdsThis && Boolean(current?.isPlaying);

  const clearTimer = () => {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
  };

  const play = (audio: AudioVersion & { url: string }) => {
    if (!item || !player) return;
    player.play({
      kind: "article",
      itemId: item.id,
      audioUrl: audio.url,
      duration: audio.duration_seconds ?? null,
      title: item.title || "Article",
      podcastTitle: item.feeds?.[0]?.title ?? null,
      artworkUrl: itemArtwork(item),
      subscriptionId: item.feeds?.[0]?.id ?? null,
      ttsBasis: basis.language,
      ttsSurface: basis.surface,
    });
    if (audio.truncated) toast("Audio trimmed to the narration length limit");
  };

  // A pending version that turns ready plays; one that fails says so.
  const status = version.data?.status;
  useEffect(() => {
    if (!waiting) return;
    if (playableVersion(version.data, basis.surface)) {
      clearTimer();
      setWaiting(false);
      play(version.data);
    } else if (status === "failed") {
      clearTimer();
      setWaiting(false);
    }
    // play reads the item of this render; the version is what changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [waiting, status, version.data]);

  useEffect(() => {
    clearTimer();
    setWaiting(false);
    setRequested(false);
  }, [id, basis.language, basis.surface]);

  useEffect(() => clearTimer, []);

  const press = async () => {
    if (!id || !offered || waiting) return;
    if (holdsThis && player) {
      player.togglePlay();
      return;
    }
    setRequested(true);
    const cached = version.data ?? (await fetchAudio(id, basis.language).catch(() => undefined));
    if (playableVersion(cached, basis.surface)) {
      play(cached);
      return;
    }
    setWaiting(true);
    try {
      const answer = await requestAudio(id, basis.language);
      await mutate(audioKey(id, basis.language), answer, { revalidate: false });
      if (playableVersion(answer, basis.surface)) {
        setWaiting(false);
        play(answer);
      } else if (answer.status === "failed") {
        setWaiting(false);
      } else {
        clearTimer();
        timer.current = window.setTimeout(() => {
          timer.current = null;
          setWaiting(false);
          toast("Still generating audio. Tap again in a minute.");
        }, NARRATION_WAIT_MS);
      }
    } catch (error) {
      setWaiting(false);
      toast.error(narrationErrorMessage(error as { message?: string; status?: number }));
    }
  };

  return {
    waiting,
    playing,
    failed: requested && status === "failed" && !waiting,
    press,
    ready: playableVersion(version.data, basis.surface),
  };
}
