// Addresses taken from remote content, checked and cleaned. Kept apart from the
// HTML sanitiser so that a screen which only shows a link does not load it.

import { withoutTrackingParams } from "./trackers";

const LINK_PROTOCOLS = new Set(["http:", "https:", "mailto:"]);

/** An address made absolute against the content's own, or null when it is not one. */
export function resolveAddress(address: string | null, baseUrl: string | null | undefined): URL | null {
  if (address === null) return null;
  try {
    return baseUrl ? new URL(address.trim(), baseUrl) : new URL(address.trim());
  } catch {
    return null;
  }
}

/** A link the user may follow: http(s) or mailto, made absolute, without tracking parameters. */
export function safeLinkAddress(address: string | null | undefined, baseUrl?: string | null): string | null {
  const url = resolveAddress(address ?? null, baseUrl);
  if (!url || !LINK_PROTOCOLS.has(url.protocol)) return null;
  return url.protocol === "mailto:" ? url.href : withoutTrackingParams(url.href);
}
