"use client";

// The full player: artwork (or the video itself), title and show, the
// position, the controls and speed, and the "Up Next" queue. Space, ← and →
// work anywhere on the page outside text fields and selects.

import { useEffect, useRef, useState } from "react";
import { clsx } from "clsx";
import { Expand, ListMusic, Minimize, Podcast } from "lucide-react";
import { Screen } from "@/components/frame/page-title";
import { AppLink as Link } from "@/components/ui/app-link";
import { EntryArtwork } from "./entry-artwork";
import { Button } from "@/components/ui/button";
import { usePlayerStore } from "../store/player-store";
import { SKIP_BACK_SECONDS, SKIP_FORWARD_SECONDS } from "../lib/rules";
import { ProgressSlider, SpeedSelect, TransportControls } from "./controls";
import { UpNextList } from "./up-next";
import { useVideoSurfaceRef } from "./video-surface";

/** Whether a key press belongs to a field rather than to the player. */
export function typingTarget(target: EventTarget | null): boolean {
  const element = target as HTMLElement | null;
  if (!element || typeof element.tagName !== "string") return false;
  const tag = element.tagName.toLowerCase();
  return tag === "input" || tag === "textarea" || tag === "select" || element.isContentEditable === true;
}

function usePlayerKeys() {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.metaKey || event.altKey || typingTarget(event.target)) return;
      // A focused button answers Space itself.
      if (event.key === " " && (event.target as HTMLElement | null)?.closest?.("button, a, [role='button']")) return;
      const player = usePlayerStore.getState();
      if (!player.episode) return;
      if (event.key === " ") player.togglePlay();
      else if (event.key === "ArrowLeft") player.skip(-SKIP_BACK_SECONDS);
      else if (event.key === "ArrowRight") player.skip(SKIP_FORWARD_SECONDS);
      else return;
      event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

/** The video with its full-screen toggle inside the box that goes full screen, so the way back is on screen. */
function VideoBox() {
  const surface = useVideoSurfaceRef();
  const frame = useRef<HTMLDivElement | null>(null);
  const [fullscreen, setFullscreen] = useState(false);
  useEffect(() => {
    const update = () =>
      setFullscreen(document.fullscreenElement !== null && document.fullscreenElement === frame.current);
    document.addEventListener("fullscreenchange", update);
    return () => document.removeEventListener("fullscreenchange", update);
  }, []);
  const toggle = () => {
    if (fullscreen) void document.exitFullscreen().catch(() => undefined);
    else void frame.current?.requestFullscreen().catch(() => undefined);
  };
  return (
    <div
      ref={frame}
      className="relative flex aspect-video w-full max-w-3xl flex-col overflow-hidden rounded-2xl bg-black [&:fullscreen]:max-w-none [&:fullscreen]:rounded-none"
    >
      <div ref={surface} className="min-h-0 flex-1" />
      <div className="absolute bottom-2 right-2">
        <button
          type="button"
          onClick={toggle}
          className="inline-flex items-center gap-2 rounded-lg bg-black/60 px-3 py-1.5 text-sm font-medium text-white hover:bg-black/80 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-white"
        >
          {fullscreen ? <Minimize className="size-4" aria-hidden /> : <Expand className="size-4" aria-hidden />}
          {fullscreen ? "Exit fullscreen" : "Enter fullscreen"}
        </button>
      </div>
    </div>
  );
}

function NothingPlaying() {
  return (
    <div className="flex flex-col items-center gap-3 py-16 text-center">
      <Podcast className="size-12 text-muted" aria-hidden />
      <h2 className="text-lg font-semibold text-ink">Nothing playing</h2>
      <p className="text-sm text-muted">Choose an episode from your podcasts to start listening.</p>
      <Link
        href="/podcasts"
        className="mt-2 rounded-lg bg-accent px-4 py-2 text-sm font-medium text-accent-ink focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent"
      >
        Browse podcasts
      </Link>
    </div>
  );
}

export function NowPlayingScreen() {
  const episode = usePlayerStore((s) => s.episode);
  const error = usePlayerStore((s) => s.error);
  const retry = usePlayerStore((s) => s.retry);
  const [queueOpen, setQueueOpen] = useState(false);
  usePlayerKeys();

  if (!episode) {
    return (
      <Screen title="Now Playing">
        <NothingPlaying />
      </Screen>
    );
  }
  const showLink = episode.kind === "episode" && episode.subscriptionId ? `/podcasts/${episode.subscriptionId}` : null;
  return (
    <Screen title="Now Playing">
      <div className="grid gap-10 lg:grid-cols-[minmax(0,1fr)_minmax(0,22rem)]">
        <section aria-label="Player" className="flex flex-col items-center gap-5">
          {episode.isVideo ? (
            <VideoBox />
          ) : (
            <EntryArtwork
              artworkUrl={episode.artworkUrl}
              subscriptionId={episode.subscriptionId}
              size={320}
              className="size-[min(320px,80vw)] rounded-2xl shadow-lg"
              placeholder={<Podcast className="size-24 text-muted" />}
            />
          )}
          <div className="flex w-full max-w-xl flex-col items-center gap-1 text-center">
            <h2 className="text-xl font-semibold text-ink">{episode.title}</h2>
            <div className="flex items-center gap-2 text-sm text-muted">
              {showLink ? (
                <Link href={showLink} className="hover:underline">
                  {episode.podcastTitle ?? "Podcast"}
                </Link>
              ) : (
                episode.podcastTitle && <span>{episode.podcastTitle}</span>
              )}
              {episode.explicit && (
                <span className="rounded border border-line px-1 text-[0.65rem] font-semibold uppercase">Explicit</span>
              )}
            </div>
          </div>
          <div className="w-full max-w-xl">
            <ProgressSlider />
          </div>
          <TransportControls />
          {error && (
            <button
              type="button"
              onClick={retry}
              title={error}
              className="rounded-lg border border-danger px-3 py-1.5 text-sm text-danger hover:bg-surface focus-visible:outline-2 focus-visible:outline-accent"
            >
              Playback error, tap to retry
            </button>
          )}
          <div className="flex items-center gap-4">
            <SpeedSelect />
            <Button
              variant="ghost"
              className="lg:hidden"
              aria-expanded={queueOpen}
              aria-controls="up-next"
              onClick={() => setQueueOpen((open) => !open)}
            >
              <ListMusic className="size-4" aria-hidden /> Open Up Next
            </Button>
          </div>
        </section>
        <section id="up-next" aria-labelledby="up-next-heading" className={clsx(!queueOpen && "hidden lg:block")}>
          <h2 id="up-next-heading" className="mb-3 text-lg font-semibold text-ink">
            Up Next
          </h2>
          <UpNextList />
        </section>
      </div>
    </Screen>
  );
}
