"use client";

// The player as the reader sees it: what it holds and a way to hand it a
// narration. The route composes the two, so the reader never imports the player.

import { useMemo } from "react";
import { useShallow } from "zustand/react/shallow";
import { entryFromNarration, type NarrationHandOff } from "../lib/entry";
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
    }),
    [episode, isPlaying],
  );
}
