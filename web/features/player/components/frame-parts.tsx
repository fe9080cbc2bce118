"use client";

// The player's parts that the frame mounts on every signed-in page. Neither
// draws anything until something is loaded to play, so their code is fetched
// just after the frame's first paint instead of with it: the host (the media
// element, progress saving, picking up the last entry) as soon as the frame
// mounts, the mini player's and the compact player's bars together with it.

import dynamic from "next/dynamic";
import { usePathname } from "next/navigation";
import { usePlayerStore } from "../store/player-store";
import { showsCompactPlayer, showsMiniPlayer } from "../lib/rules";

export const PlayerHost = dynamic(
  () =>
    Promise.all([import("./player-host"), import("./mini-player"), import("./compact-player")]).then(
      ([host]) => host.PlayerHost,
    ),
  { ssr: false },
);

const MiniPlayerBar = dynamic(() => import("./mini-player").then((m) => m.MiniPlayerBar), { ssr: false });

/** The narrow window's bar above the bottom navigation, while something is loaded. */
export function MiniPlayer() {
  const pathname = usePathname() ?? "/";
  const loaded = usePlayerStore((s) => s.episode !== null);
  return loaded && showsMiniPlayer(pathname) ? <MiniPlayerBar /> : null;
}

// While its code loads, a box of the bar's height holds its row, so the
// screen above does not move twice.
const CompactPlayerBar = dynamic(() => import("./compact-player").then((m) => m.CompactPlayerBar), {
  ssr: false,
  loading: () => <div className="h-16 shrink-0 border-t border-line bg-raised" aria-hidden />,
});

/** The frame's player bar from medium windows up, while something is loaded. */
export function CompactPlayer() {
  const pathname = usePathname() ?? "/";
  const loaded = usePlayerStore((s) => s.episode !== null);
  return loaded && showsCompactPlayer(pathname) ? <CompactPlayerBar /> : null;
}
