"use client";

// The player as the reader sees it: what it holds, a way to hand it a
// narration or an episode, and skipping. The route composes the two, so the
// reader never imports the player.

import { useMemo } from "react";
import { useShallow } from "zustand/react/shallow";
import type { Item } from "@/lib/api/records";
import { entryFromItem, entryFromNarration, type NarrationHandOff } from "../lib/entry";
import { usePlayerStore } from "../store/player-store";

export interface NarrationPlayerView {
  current(): {
    itemId: string;
    ttsBasis: string | null;
    ttsSurface: "content" | "full_content";
    isPlaying: boolean;
  } | null;
  play(narration: NarrationHandOff): void;
  togglePlay(): void;
  playEpisode(item: Item): void;
  skip(seconds: number): void;
}

export function useNarrationPlayer(): NarrationPlayerView {
  const { episode, isPlaying } = usePlayerStore(useShallow((s) => ({ episode: s.episode, isPlaying: s.isPlaying })));
  return useMemo(
    () => ({
      current: () =>
        episode && episode.kind === "article"
          ? {
              itemId: episode.itemId,
              ttsBasis: episode.ttsBasis,
              ttsSurface: episode.ttsSurface ?? "content",
              isPlaying,
            }
          : null,
      play: (narration) => usePlayerStore.getState().play(entryFromNarration(narration)),
      togglePlay: () => usePlayerStore.getState().togglePlay(),
      // The reader's episode block: the same episode again is play/pause, not a restart.
      playEpisode: (item) => {
        const player = usePlayerStore.getState();
        if (player.episode?.itemId === item.id) player.togglePlay();
        else player.play(entryFromItem(item));
      },
      skip: (seconds) => usePlayerStore.getState().skip(seconds),
    }),
    [episode, isPlaying],
  );
}
