// Picking up where the listener left off when the page starts: the episode
// or narrated article played last, loaded paused.

import { itemArtwork } from "@/lib/item-artwork";
import type { AudioVersion, Item } from "@/lib/api/records";
import { entryFromItem, entryFromNarration, type PlayerEntry } from "./entry";

export interface RehydrationDeps {
  lastInProgress(type: "episode" | "article"): Promise<Item | null>;
  narration(itemId: string): Promise<AudioVersion>;
}

export interface Rehydration {
  entry: PlayerEntry;
  fromQueue: boolean;
}

/** True when the article was played after the episode (the service writes both times in one form). */
function articleIsNewer(article: Item | null, episode: Item | null): boolean {
  if (!article?.last_played_at) return false;
  if (!episode?.last_played_at) return true;
  return article.last_played_at > episode.last_played_at;
}

export async function findRehydration(deps: RehydrationDeps): Promise<Rehydration | null> {
  const [episode, article] = await Promise.all([
    deps.lastInProgress("episode").catch(() => null),
    deps.lastInProgress("article").catch(() => null),
  ]);
  if (article && articleIsNewer(article, episode)) {
    const version = await deps.narration(article.id).catch(() => null);
    if (version?.status === "ready" && version.url) {
      const entry = entryFromNarration({
        itemId: article.id,
        audioUrl: version.url,
        duration: version.duration_seconds ?? article.duration_seconds ?? null,
        title: article.title || "Article",
        podcastTitle: article.feeds?.[0]?.title ?? null,
        artworkUrl: itemArtwork(article),
        ttsBasis: version.target_language ?? null,
        ttsSurface: version.surface ?? "content",
        subscriptionId: article.feeds?.[0]?.id ?? null,
        playbackPosition: article.playback_position ?? 0,
        lastPlayedAt: article.last_played_at ?? null,
      });
      return { entry, fromQueue: true };
    }
  }
  if (episode?.audio_url) return { entry: entryFromItem(episode), fromQueue: false };
  return null;
}
