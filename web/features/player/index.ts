// The page-wide player's public face: the host the frame keeps mounted, the
// mini player, the now-playing screen, the queue, and what other areas need
// to start or queue an entry.

export { PlayerHost, MiniPlayer, CompactPlayer } from "./components/frame-parts";
export { NowPlayingScreen } from "./components/now-playing";
export { UpNextList } from "./components/up-next";
export { useNarrationPlayer } from "./hooks/use-narration-player";
export { usePlayerStore } from "./store/player-store";
export { entryFromItem, entryFromNarration, type PlayerEntry } from "./lib/entry";
export { SPEEDS, speedLabel, durationLabel, resumeLabel, formatPlaybackTime } from "./lib/rules";
export { addToQueue, playNext, removeFromQueue, useQueue } from "./api/queue";
