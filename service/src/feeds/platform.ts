/**
 * Feeds published by social and video platforms. Their items are posts and videos rather than
 * articles: the reader shows them as post cards or embedded players, from the per-platform entry
 * of an item's `platform_metadata`.
 */
export type Platform = "mastodon" | "bluesky" | "telegram" | "youtube" | "vimeo";

export interface FeedPlatform {
  platform: Platform;
  /** The account's handle (without "@"), when the address names one. */
  handle: string | null;
  /** The server a Mastodon account lives on. */
  instance: string | null;
}

function urlOf(address: string | null | undefined): URL | null {
  if (!address) return null;
  try {
    return new URL(address);
  } catch {
    return null;
  }
}

const host = (u: URL) => u.hostname.toLowerCase().replace(/^(www|m)\./, "");

/** The platform a feed comes from, from its web site's address. */
export function feedPlatform(website: string | null | undefined): FeedPlatform | null {
  const u = urlOf(website);
  if (!u) return null;
  const h = host(u);
  const segments = u.pathname.split("/").filter(Boolean);
  if (h === "youtube.com" || h === "youtu.be") return { platform: "youtube", handle: segments[0]?.replace(/^@/, "") ?? null, instance: null };
  if (h === "vimeo.com") return { platform: "vimeo", handle: segments[0] ?? null, instance: null };
  if (h === "t.me" || h === "telegram.me") return { platform: "telegram", handle: segments.at(-1) ?? null, instance: null };
  if (h === "bsky.app" && segments[0] === "profile" && segments[1]) return { platform: "bluesky", handle: segments[1], instance: null };
  // Mastodon and the servers compatible with it publish an account at "https://<server>/@<name>".
  if (segments.length === 1 && /^@[\w.-]+$/.test(segments[0])) {
    return { platform: "mastodon", handle: segments[0].slice(1), instance: u.host.toLowerCase() };
  }
  return null;
}

export interface PlatformItem {
  link: string | null;
  mediaUrls: string[];
  feedTitle: string;
  avatarUrl: string | null;
}

/** The video id in a YouTube watch, short or embed address. */
export function youtubeVideoId(link: string | null): string | null {
  const u = urlOf(link);
  if (!u) return null;
  const h = host(u);
  const id =
    h === "youtu.be"
      ? u.pathname.slice(1)
      : h === "youtube.com"
        ? (u.searchParams.get("v") ?? /^\/(?:shorts|embed|live)\/([^/]+)/.exec(u.pathname)?.[1] ?? null)
        : null;
  return id && /^[\w-]{6,20}$/.test(id) ? id : null;
}

function vimeoVideoId(link: string | null): string | null {
  const u = urlOf(link);
  if (!u || host(u) !== "vimeo.com") return null;
  return /^\/(?:video\/)?(\d+)/.exec(u.pathname)?.[1] ?? null;
}

/** What an item's card or player needs, keyed by its platform; null for ordinary articles. */
export function itemPlatformMetadata(feed: FeedPlatform | null, item: PlatformItem): Record<string, unknown> | null {
  const youtube = youtubeVideoId(item.link);
  if (youtube) return { youtube: { video_id: youtube, channel: feed?.handle ?? null } };
  const vimeo = vimeoVideoId(item.link);
  if (vimeo) return { vimeo: { video_id: vimeo } };
  if (!feed) return null;
  const author = { display_name: item.feedTitle, avatar_url: item.avatarUrl, post_url: item.link };
  const media = item.mediaUrls.map((url) => ({ type: "image", url }));
  if (feed.platform === "mastodon") return { mastodon: { ...author, handle: feed.handle, instance: feed.instance, media } };
  if (feed.platform === "bluesky") return { bluesky: { ...author, handle: feed.handle, media } };
  if (feed.platform === "telegram") return { telegram: { ...author, channel: feed.handle, media } };
  return null;
}
