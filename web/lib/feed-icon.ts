// Which picture stands for a feed: its own avatar, else its site's favicon,
// always through the image relay; and the initials shown when there is none
// or it fails to load.

import { imageRelayUrl } from "./image-relay";

export interface FeedLike {
  title?: string | null;
  avatar_url?: string | null;
  website?: string | null;
  source_type?: string | null;
}

export function feedIconUrl(feed: FeedLike, inShell?: boolean): string | null {
  if (feed.avatar_url) return imageRelayUrl(feed.avatar_url, inShell);
  if (!feed.website) return null;
  try {
    const site = new URL(feed.website);
    return imageRelayUrl(`${site.origin}/favicon.ico`, inShell);
  } catch {
    return null;
  }
}

/** The first two letters (or digits) of the title, upper case; "?" without any. */
export function feedInitials(title: string | null | undefined): string {
  const letters = Array.from((title ?? "").normalize("NFC")).filter((c) => /[\p{L}\p{N}]/u.test(c));
  return letters.length ? letters.slice(0, 2).join("").toLocaleUpperCase("en-US") : "?";
}
