// The social platform a feed's website is on, from its domain.

export type SocialPlatform = "bluesky" | "mastodon" | "telegram" | "vimeo" | "youtube";

const DOMAINS: [string, SocialPlatform][] = [
  ["bsky.app", "bluesky"],
  ["bsky.social", "bluesky"],
  ["mastodon.social", "mastodon"],
  ["mastodon.online", "mastodon"],
  ["mstdn.social", "mastodon"],
  ["fosstodon.org", "mastodon"],
  ["hachyderm.io", "mastodon"],
  ["t.me", "telegram"],
  ["telegram.me", "telegram"],
  ["telegram.org", "telegram"],
  ["vimeo.com", "vimeo"],
  ["youtube.com", "youtube"],
  ["youtu.be", "youtube"],
];

/** The platform of a website address (its host or any parent domain), or null. */
export function platformOf(website: string | null | undefined): SocialPlatform | null {
  if (!website) return null;
  let host: string;
  try {
    host = new URL(website.includes("://") ? website : `https://${website}`).hostname.toLowerCase();
  } catch {
    return null;
  }
  for (const [domain, platform] of DOMAINS) {
    if (host === domain || host.endsWith(`.${domain}`)) return platform;
  }
  return null;
}
