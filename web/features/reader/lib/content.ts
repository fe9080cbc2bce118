// Which form an item is shown in, and the rules that depend on it.

import type { Item } from "@/lib/api/records";

export type ContentKind =
  "newsletter" | "episode" | "youtube" | "vimeo" | "video" | "telegram" | "mastodon" | "bluesky" | "article";

export type SocialPlatform = "telegram" | "mastodon" | "bluesky";

/** Platform entries that make an item something other than a plain article. */
const NOT_PLAIN = ["youtube", "vimeo", "video", "telegram", "mastodon", "bluesky", "podcast"] as const;

function platformEntry(item: Item, name: string): Record<string, unknown> | null {
  const entry = (item.platform_metadata as Record<string, unknown> | null | undefined)?.[name];
  return entry && typeof entry === "object" ? (entry as Record<string, unknown>) : null;
}

/** The kind, tested in a fixed order: the first that matches wins. */
export function contentKind(item: Item): ContentKind {
  if (item.feeds?.[0]?.source_type === "newsletter" && item.content) return "newsletter";
  if (item.item_type === "episode" || item.audio_url) return "episode";
  if (typeof platformEntry(item, "youtube")?.video_id === "string") return "youtube";
  if (typeof platformEntry(item, "vimeo")?.video_id === "string") return "vimeo";
  if (typeof platformEntry(item, "video")?.video_url === "string") return "video";
  for (const platform of ["telegram", "mastodon", "bluesky"] as const) {
    if (platformEntry(item, platform)) return platform;
  }
  return "article";
}

export function isSocialKind(kind: ContentKind): kind is SocialPlatform {
  return kind === "telegram" || kind === "mastodon" || kind === "bluesky";
}

/** Only plain articles offer translation and narration and show similar articles. */
export function isPlainArticle(item: Item): boolean {
  if (item.item_type === "episode" || item.audio_url) return false;
  return !NOT_PLAIN.some((name) => platformEntry(item, name) !== null);
}

/** The content already brings its own picture, so the lead image would repeat it. */
export function showsLeadImage(item: Pick<Item, "media_url">, html: string | null | undefined): boolean {
  return Boolean(item.media_url) && !/<img\b/i.test(html ?? "");
}

/** Video ids as the embed hosts issue them; anything else is not embedded. */
export function youtubeId(item: Item): string | null {
  const id = platformEntry(item, "youtube")?.video_id;
  return typeof id === "string" && /^[A-Za-z0-9_-]{6,20}$/.test(id) ? id : null;
}

export function vimeoId(item: Item): string | null {
  const id = platformEntry(item, "vimeo")?.video_id;
  return typeof id === "string" && /^\d{1,15}$/.test(id) ? id : null;
}

export function platformData(item: Item, platform: string): Record<string, unknown> {
  return platformEntry(item, platform) ?? {};
}

/** Telegram's short-link host, where a post's public page and its preview live. */
const TELEGRAM_SHORT_HOSTS = new Set(["t.me", "telegram.me"]);

/**
 * The address whose link preview lists a Telegram post's media: the post's
 * own page on Telegram's short-link domain, or null for any other address.
 */
export function telegramPreviewAddress(item: Pick<Item, "canonical_url">): string | null {
  try {
    const url = new URL(item.canonical_url ?? "");
    return url.protocol === "https:" && TELEGRAM_SHORT_HOSTS.has(url.hostname) ? url.href : null;
  } catch {
    return null;
  }
}
