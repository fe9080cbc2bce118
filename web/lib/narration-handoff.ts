// What the reader hands the page-wide player when an article is narrated, and
// the little of the player the reader may use. Both features depend on this
// contract; neither imports the other.

import type { Item } from "@/lib/api/records";

export type NarrationSurface = "content" | "full_content";

/** The player entry for a narration, in the player's own terms. */
export interface NarrationEntry {
  kind: "article";
  itemId: string;
  audioUrl: string;
  duration: number | null;
  title: string;
  podcastTitle: string | null;
  artworkUrl: string | null;
  /** The article's feed, whose icon stands in when the article has no picture. */
  subscriptionId?: string | null;
  ttsBasis: string | null;
  ttsSurface: NarrationSurface;
}

/**
 * The page-wide player as the reader needs it: what it holds, and playing an
 * entry. Without one the reader still asks for the narration and shows its
 * states.
 */
export interface NarrationPlayer {
  current(): { itemId: string; ttsBasis: string | null; ttsSurface: NarrationSurface; isPlaying: boolean } | null;
  play(entry: NarrationEntry): void;
  togglePlay(): void;
  /** The episode block's play and skip buttons; absent, they stay disabled. */
  playEpisode?(item: Item): void;
  skip?(seconds: number): void;
}
