// The desktop's media controls: what is loaded, whether it plays, where it
// is, and the actions those controls may ask for. One function, called with
// the player's state whenever it changes; the web view passes the session on
// to the desktop.

import { imageRelayUrl } from "@/lib/image-relay";
import type { PlayerEntry } from "./entry";
import { SKIP_BACK_SECONDS, SKIP_FORWARD_SECONDS, clampPosition } from "./rules";

export interface MediaSessionFacts {
  episode: PlayerEntry | null;
  isPlaying: boolean;
  currentTime: number;
  duration: number;
  playbackRate: number;
  pause(): void;
  resume(): void;
  seek(seconds: number): void;
  /** Starts the queue's next entry; absent when nothing is queued. */
  nextTrack?: () => void;
}

type Handler = MediaSessionActionHandler | null;

function setHandler(session: MediaSession, action: MediaSessionAction, handler: Handler) {
  try {
    session.setActionHandler(action, handler);
  } catch {
    // The web view does not know this action.
  }
}

export function publishMediaSession(
  facts: MediaSessionFacts,
  session: MediaSession | undefined = typeof navigator !== "undefined" ? navigator.mediaSession : undefined,
): void {
  if (!session) return;
  const { episode } = facts;
  const actions: MediaSessionAction[] = ["play", "pause", "stop", "seekto", "seekbackward", "seekforward", "nexttrack"];
  if (!episode) {
    session.metadata = null;
    session.playbackState = "none";
    for (const action of actions) setHandler(session, action, null);
    return;
  }

  const artwork = imageRelayUrl(episode.artworkUrl);
  const show = episode.podcastTitle ?? "";
  session.metadata = new MediaMetadata({
    title: episode.title,
    artist: show,
    album: show,
    artwork: artwork ? [{ src: artwork }] : [],
  });
  session.playbackState = facts.isPlaying ? "playing" : "paused";

  const duration = facts.duration || episode.duration || 0;
  if (duration > 0 && typeof session.setPositionState === "function") {
    try {
      session.setPositionState({
        duration,
        playbackRate: facts.playbackRate > 0 ? facts.playbackRate : 1,
        position: Math.min(Math.max(0, facts.currentTime), duration),
      });
    } catch {}
  }

  setHandler(session, "play", () => facts.resume());
  setHandler(session, "pause", () => facts.pause());
  setHandler(session, "stop", () => facts.pause());
  setHandler(session, "seekto", (details) => {
    if (typeof details.seekTime === "number") facts.seek(clampPosition(details.seekTime, duration));
  });
  setHandler(session, "seekbackward", (details) =>
    facts.seek(clampPosition(facts.currentTime - (details.seekOffset || SKIP_BACK_SECONDS), duration)),
  );
  setHandler(session, "seekforward", (details) =>
    facts.seek(clampPosition(facts.currentTime + (details.seekOffset || SKIP_FORWARD_SECONDS), duration)),
  );
  setHandler(session, "nexttrack", facts.nextTrack ? () => facts.nextTrack?.() : null);
}
