"use client";

// A narrated article in "Continue listening": playing it fetches its spoken
// version; one still being made or failed says so, and a failed one can be
// asked for again.

import { useState } from "react";
import { Loader2, Play } from "lucide-react";
import { api } from "@/lib/api/client";
import type { AudioVersion, Item } from "@/lib/api/records";
import { itemArtwork } from "@/lib/item-artwork";
import { entryFromNarration, resumeLabel, usePlayerStore } from "@/features/player";

type State = "idle" | "generating" | "failed";

async function narration(item: Item, create: boolean): Promise<AudioVersion> {
  const path = `/items/${encodeURIComponent(item.id)}/tts`;
  return create ? api.post<AudioVersion>(path, {}) : api.get<AudioVersion>(path);
}

export function NarrationRow({ item }: { item: Item }) {
  const [state, setState] = useState<State>("idle");
  const title = item.title || "Article";

  const play = async (create: boolean) => {
    setState("generating");
    const version = await narration(item, create).catch(() => null);
    if (version?.status === "ready" && version.url) {
      setState("idle");
      usePlayerStore.getState().play(
        entryFromNarration({
          itemId: item.id,
          audioUrl: version.url,
          duration: version.duration_seconds ?? item.duration_seconds ?? null,
          title,
          podcastTitle: item.feeds?.[0]?.title ?? null,
          artworkUrl: itemArtwork(item),
          ttsBasis: version.target_language ?? null,
          ttsSurface: version.surface ?? "content",
          subscriptionId: item.feeds?.[0]?.id ?? null,
          playbackPosition: item.playback_position ?? 0,
          lastPlayedAt: item.last_played_at ?? null,
        }),
      );
    } else if (version?.status === "pending") {
      setState("generating");
    } else if (!create) {
      // Nothing usable stored yet: ask for it.
      await play(true);
    } else {
      setState("failed");
    }
  };

  return (
    <li className="flex items-center gap-3 border-b border-line py-3 last:border-b-0">
      <div className="flex min-w-0 flex-1 flex-col gap-0.5">
        <h3 className="text-sm font-medium text-ink">{title}</h3>
        <span className="truncate text-xs text-muted">
          {[item.feeds?.[0]?.title, resumeLabel(item.playback_position, item.duration_seconds)]
            .filter(Boolean)
            .join(" · ")}
        </span>
        {state === "generating" && <span className="text-xs text-muted">Generating audio…</span>}
        {state === "failed" && (
          <button
            type="button"
            onClick={() => void play(true)}
            className="self-start text-xs text-danger hover:underline focus-visible:outline-2 focus-visible:outline-accent"
          >
            Generation failed. Tap to retry.
          </button>
        )}
      </div>
      <button
        type="button"
        aria-label={`Play narration of ${title}`}
        title="Play narration"
        disabled={state === "generating"}
        onClick={() => void play(false)}
        className="inline-flex size-10 shrink-0 items-center justify-center rounded-full bg-accent text-accent-ink hover:opacity-90 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent disabled:opacity-60"
      >
        {state === "generating" ? (
          <Loader2 className="size-5 animate-spin" aria-hidden />
        ) : (
          <Play className="size-5" aria-hidden />
        )}
      </button>
    </li>
  );
}
