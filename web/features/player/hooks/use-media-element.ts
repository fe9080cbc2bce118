"use client";

// The page's one media element: an audio element, or a video element while a
// video entry is loaded. It is made here rather than rendered, so that it can
// move into the now-playing page's box and back without being torn down.

import { useEffect, useState } from "react";
import { useVideoSurface } from "../components/video-surface";

function useDocumentVisible(): boolean {
  const [visible, setVisible] = useState(true);
  useEffect(() => {
    const update = () => setVisible(document.visibilityState !== "hidden");
    update();
    document.addEventListener("visibilitychange", update);
    return () => document.removeEventListener("visibilitychange", update);
  }, []);
  return visible;
}

/** Video tracks exist only where the engine exposes them; the picture is not decoded while hidden. */
function showVideoTrack(element: HTMLMediaElement, shown: boolean) {
  const tracks = (element as HTMLMediaElement & { videoTracks?: ArrayLike<{ selected: boolean }> }).videoTracks;
  if (tracks && tracks.length > 0) tracks[0].selected = shown;
}

export function useMediaElement(parking: HTMLElement | null, video: boolean): HTMLMediaElement | null {
  const [element, setElement] = useState<HTMLMediaElement | null>(null);
  const surface = useVideoSurface((s) => s.surface);
  const visible = useDocumentVisible();

  useEffect(() => {
    if (!parking) return;
    const made = document.createElement(video ? "video" : "audio");
    made.preload = "metadata";
    made.setAttribute("playsinline", "");
    if (made instanceof HTMLVideoElement) made.className = "h-full w-full bg-black object-contain";
    parking.appendChild(made);
    setElement(made);
    return () => {
      made.pause();
      made.removeAttribute("src");
      made.load();
      made.remove();
      setElement(null);
    };
  }, [parking, video]);

  // Moving a playing element between two parents in one go does not pause it.
  useEffect(() => {
    if (!element || !parking) return;
    const shown = video && surface !== null && visible;
    const home = shown ? surface : parking;
    if (element.parentElement !== home) home.appendChild(element);
    showVideoTrack(element, shown);
  }, [element, parking, surface, visible, video]);

  return element;
}
