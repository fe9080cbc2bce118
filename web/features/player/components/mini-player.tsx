"use client";

// The narrow window's bar above the bottom navigation: what is loaded, how
// far it is, play/pause, and the way to the full player. Shown by
// `MiniPlayer` (./frame-parts) while something is loaded.

import { AppLink as Link } from "@/components/ui/app-link";
import { usePlayerStore } from "../store/player-store";
import { PlayPauseButton } from "./controls";
import { EntryArtwork } from "./entry-artwork";

export function MiniPlayerBar() {
  const episode = usePlayerStore((s) => s.episode);
  const share = usePlayerStore((s) => {
    const duration = s.duration || s.episode?.duration || 0;
    return duration > 0 ? Math.min(1, s.currentTime / duration) : 0;
  });
  if (!episode) return null;
  return (
    <section
      aria-label="Mini player"
      data-mini-player
      className="relative flex items-center gap-3 border-t border-line bg-raised px-3 py-2"
    >
      <div className="absolute inset-x-0 top-0 h-0.5 bg-line" aria-hidden>
        <div className="h-full bg-accent" style={{ width: `${(share * 100).toFixed(2)}%` }} />
      </div>
      <EntryArtwork
        artworkUrl={episode.artworkUrl}
        subscriptionId={episode.subscriptionId}
        size={40}
        className="size-10 shrink-0 rounded-md"
      />
      <Link
        href="/now-playing"
        className="flex min-w-0 flex-1 flex-col focus-visible:outline-2 focus-visible:outline-accent"
        aria-label={`Now playing: ${episode.title}`}
      >
        <span className="truncate text-sm font-medium text-ink">{episode.title}</span>
        {episode.podcastTitle && <span className="truncate text-xs text-muted">{episode.podcastTitle}</span>}
      </Link>
      <PlayPauseButton size="small" />
    </section>
  );
}
