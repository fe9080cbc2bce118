"use client";

// What the frame shows but does not build: the subscription tree and the
// pinned feeds come from the sidebar feature, handed in by the app layout,
// so the frame never depends on a feature.

import { createContext, useContext, type ComponentType } from "react";

export interface FrameSlots {
  FeedTree?: ComponentType<{ onNavigate?: () => void }>;
  PinnedFeeds?: ComponentType;
}

const FrameSlotsContext = createContext<FrameSlots>({});

export const FrameSlotsProvider = FrameSlotsContext.Provider;

export function useFrameSlots(): FrameSlots {
  return useContext(FrameSlotsContext);
}
