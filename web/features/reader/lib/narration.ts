// The spoken version of an article: the button's words, what the player is
// handed, and the messages for each way a request can fail.

import type { AudioVersion, Item } from "@/lib/api/records";

export type { AudioVersion };

export type NarrationSurface = "content" | "full_content";

/** Which narration: the translation's language (or none for the original) and the text it reads. */
export interface NarrationBasis {
  language: string | null;
  surface: NarrationSurface;
}

/** The player entry for a narration, in the player's own terms. */
export interface NarrationEntry {
  kind: "article";
  itemId: string;
  audioUrl: string;
  duration: number | null;
  title: string;
  podcastTitle: string | null;
  artworkUrl: string | null;
  ttsBasis: string | null;
  ttsSurface: NarrationSurface;
}

/**
 * The page-wide player as the reader needs it: what it holds, and playing an
 * entry. The podcasts feature provides it; without one the reader still asks
 * for the narration and shows its states.
 */
export interface NarrationPlayer {
  current(): { itemId: string; ttsBasis: string | null; ttsSurface: NarrationSurface; isPlaying: boolean } | null;
  play(entry: NarrationEntry): void;
  togglePlay(): void;
  /** The episode block's play and skip buttons; absent, they stay disabled. */
  playEpisode?(item: Item): void;
  skip?(seconds: number): void;
}

export const NARRATION_WAIT_MS = 30_000;

export function narrationButtonLabel(args: { playing: boolean; waiting: boolean }): string {
  if (args.playing) return "Pause narration";
  if (args.waiting) return "Generating audio";
  return "Listen to article";
}

export function sameNarration(
  a: NarrationBasis,
  b: { ttsBasis: string | null; ttsSurface: NarrationSurface },
): boolean {
  return (a.language ?? null) === (b.ttsBasis ?? null) && a.surface === b.ttsSurface;
}

/** A cached audio version that can be played for this basis as it is. */
export function playableVersion(
  version: AudioVersion | null | undefined,
  surface: NarrationSurface,
): version is AudioVersion & { url: string } {
  return (
    version?.status === "ready" &&
    typeof version.url === "string" &&
    version.url !== "" &&
    (version.surface ?? "content") === surface
  );
}

export function narrationErrorMessage(error: { message?: string; status?: number }): string {
  const message = error.message ?? "";
  if (error.status === 429) return "Generating audio too fast. Try again shortly.";
  if (message.includes("too long")) return "Article is too long to narrate";
  if (message.includes("No voice")) return "No voice available for this language yet";
  if (message.includes("before listening")) return "Translate the article before listening";
  if (message.includes("don't support narration")) return "Video and social articles don't support narration";
  if (error.status === 422) return "Article has no narratable content";
  return "Audio narration is unavailable right now";
}
