// The picture an episode or a narrated article stands for: its own artwork,
// else its image, else the icon of the feed it came from.

export interface ArtworkSource {
  artwork_url?: string | null;
  media_url?: string | null;
  feeds?: { avatar_url?: string | null }[] | null;
}

export function itemArtwork(item: ArtworkSource): string | null {
  return item.artwork_url || item.media_url || item.feeds?.[0]?.avatar_url || null;
}
