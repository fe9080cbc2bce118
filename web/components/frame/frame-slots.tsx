"use client";

// What the frame shows but does not build: the subscription tree and the
// pinned feeds come from the sidebar feature, the page-wide player and its
// mini player from the player feature, handed in by the app layout, so the
// frame never depends on a feature.

import { createContext, useContext, type ComponentType } from "react";

export interface FrameSlots {
  FeedTree?: ComponentType<{ onNavigate?: () => void }>;
  PinnedFeeds?: ComponentType;
  /** Kept mounted for the life of the frame: playback survives navigation. */
  Player?: ComponentType;
  /** The bar above the bottom navigation on narrow windows; it decides itself whether to show. */
  MiniPlayer?: ComponentType;
  /** The player bar below the content from medium windows up; it decides itself whether to show. */
  CompactPlayer?: ComponentType;
}

const FrameSlotsContext = createContext<FrameSlots>({});

export const FrameSlotsProvider = FrameSlotsContext.Provider;

export function useFrameSlots(): FrameSlots {
  return useContext(FrameSlotsContext);
}
