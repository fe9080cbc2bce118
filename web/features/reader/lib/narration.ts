// The spoken version of an article: the button's words, what the player is
// handed, and the messages for each way a request can fail.

import type { AudioVersion } from "@/lib/api/records";
import type { NarrationSurface } from "@/lib/narration-handoff";

export type { AudioVersion };

export type { NarrationEntry, NarrationPlayer, NarrationSurface } from "@/lib/narration-handoff";

/** Which narration: the translation's language (or none for the original) and the text it reads. */
export interface NarrationBasis {
  language: string | null;
  surface: NarrationSurface;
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
