"use client";

// Where a video entry's picture is shown: the now-playing page offers a box
// while it is open; otherwise the media element waits out of sight.

import { useEffect, useRef } from "react";
import { create } from "zustand";

export const useVideoSurface = create<{ surface: HTMLElement | null }>(() => ({ surface: null }));

/** A ref for the box that shows the video while the component is mounted. */
export function useVideoSurfaceRef() {
  const ref = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    const box = ref.current;
    useVideoSurface.setState({ surface: box });
    return () => {
      if (useVideoSurface.getState().surface === box) useVideoSurface.setState({ surface: null });
    };
  }, []);
  return ref;
}
