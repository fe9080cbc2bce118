"use client";

// The player as the reader sees it: what it holds, a way to hand it a
// narration or an episode, and skipping. The route composes the two, so the
// reader never imports the player.

import { useMemo } from "react";
import { useShallow } from "zustand/react/shallow";
import type { NarrationPlayer } from "@/lib/narration-handoff";
import { entryFromItem, entryFromNarration } from "../lib/entry";
import { usePlayerStore } from "../store/player-store";

export function useNarrationPlayer(): Required<NarrationPlayer> {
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
