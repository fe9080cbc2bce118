// The social platform a feed's website is on, from its domain.

export type SocialPlatform = "bluesky" | "mastodon" | "telegram" | "vimeo" | "youtube";

const DOMAINS: [string, SocialPlatform][] = [
  ["bsky.app", "bluesky"],
  ["t.me", "telegram"],
  ["telegram.me", "telegram"],
  ["telegram.org", "telegram"],
  ["vimeo.com", "vimeo"],
  ["youtube.com", "youtube"],
  ["youtu.be", "youtube"],
];

/**
 * The platform of a website address: by its host (or a parent domain), or
 * Mastodon for an account address on any server ("https://<server>/@<name>").
 */
export function platformOf(website: string | null | undefined): SocialPlatform | null {
  if (!website) return null;
  let url: URL;
  try {
    url = new URL(website.includes("://") ? website : `https://${website}`);
  } catch {
    return null;
  }
  const host = url.hostname.toLowerCase();
  for (const [domain, platform] of DOMAINS) {
    if (host === domain || host.endsWith(`.${domain}`)) return platform;
  }
  const segments = url.pathname.split("/").filter(Boolean);
  if (segments.length === 1 && /^@[\w.-]+$/.test(segments[0])) return "mastodon";
  return null;
}
