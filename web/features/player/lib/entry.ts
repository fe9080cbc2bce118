// What the player holds: one entry, built from an episode item, a queue
// entry or the reader's narration, and whether it plays as video.

import type { Item, QueueEntry } from "@/lib/api/records";
import { itemArtwork } from "@/lib/item-artwork";
import type { NarrationEntry, NarrationSurface } from "@/lib/narration-handoff";

export type EntryKind = "episode" | "article";

export interface PlayerEntry {
  episodeId: string;
  itemId: string;
  kind: EntryKind;
  title: string;
  podcastTitle: string | null;
  subscriptionId: string | null;
  /** Null for a queued narration that is not generated yet. */
  audioUrl: string | null;
  artworkUrl: string | null;
  duration: number | null;
  playbackPosition: number;
  lastPlayedAt: string | null;
  explicit: boolean;
  isVideo: boolean;
  ttsBasis: string | null;
  ttsSurface: NarrationSurface | null;
}

const VIDEO_EXTENSION = /\.(mp4|m4v|mov|webm|mkv)$/i;

/** A video by its media type, or without one by the extension of the address's path. */
export function isVideoMedia(mime: string | null | undefined, address: string | null | undefined): boolean {
  if (mime) return mime.toLowerCase().startsWith("video/");
  if (!address) return false;
  const path = address.split(/[?#]/, 1)[0];
  return VIDEO_EXTENSION.test(path);
}

const positive = (value: number | null | undefined): number | null =>
  typeof value === "number" && Number.isFinite(value) && value > 0 ? value : null;

export function entryFromItem(item: Item): PlayerEntry {
  const feed = item.feeds?.[0];
  const audioUrl = item.audio_url ?? null;
  return {
    episodeId: item.id,
    itemId: item.id,
    kind: item.item_type === "episode" ? "episode" : "article",
    title: item.title || "Untitled episode",
    podcastTitle: feed?.title ?? null,
    subscriptionId: feed?.id ?? item.subscription_id ?? null,
    audioUrl,
    artworkUrl: itemArtwork(item),
    duration: positive(item.duration_seconds),
    playbackPosition: positive(item.playback_position) ?? 0,
    lastPlayedAt: item.last_played_at ?? null,
    explicit: item.explicit === true,
    isVideo: isVideoMedia(item.media_mime, audioUrl),
    ttsBasis: null,
    ttsSurface: null,
  };
}

export function entryFromQueue(entry: QueueEntry): PlayerEntry {
  const audioUrl = entry.audio_url ?? null;
  const article = entry.item_type === "article";
  return {
    episodeId: entry.item_id,
    itemId: entry.item_id,
    kind: article ? "article" : "episode",
    title: entry.title || (article ? "Article" : "Untitled episode"),
    podcastTitle: entry.subscription_title ?? null,
    subscriptionId: entry.subscription_id ?? null,
    audioUrl,
    artworkUrl: entry.artwork_url ?? null,
    duration: positive(entry.duration_seconds),
    playbackPosition: positive(entry.playback_position) ?? 0,
    lastPlayedAt: null,
    explicit: false,
    isVideo: isVideoMedia(entry.media_mime, audioUrl),
    ttsBasis: null,
    ttsSurface: article ? (entry.tts_surface ?? "content") : null,
  };
}

/**
 * A narration as the player takes it: the reader's hand-off, or one rebuilt
 * from the queue with its saved place.
 */
export type NarrationHandOff = Omit<NarrationEntry, "kind"> & {
  subscriptionId?: string | null;
  playbackPosition?: number;
  lastPlayedAt?: string | null;
};

export function entryFromNarration(narration: NarrationHandOff): PlayerEntry {
  return {
    episodeId: narration.itemId,
    itemId: narration.itemId,
    kind: "article",
    title: narration.title || "Article",
    podcastTitle: narration.podcastTitle,
    subscriptionId: narration.subscriptionId ?? null,
    audioUrl: narration.audioUrl,
    artworkUrl: narration.artworkUrl,
    duration: positive(narration.duration),
    playbackPosition: positive(narration.playbackPosition) ?? 0,
    lastPlayedAt: narration.lastPlayedAt ?? null,
    explicit: false,
    isVideo: false,
    ttsBasis: narration.ttsBasis,
    ttsSurface: narration.ttsSurface,
  };
}
