// The query keys of /discover: what they ask for, and the address left once
// the page has taken the one-off keys out.

import { withScheme } from "./address";

export interface DiscoverRequest {
  /** An address to start the subscribe flow for, with a scheme. */
  url: string | null;
  outlet: string | null;
  podcast: string | null;
  /** Open in search mode. */
  search: boolean;
  folderId: string | null;
  source: string | null;
}

const ONE_OFF = ["url", "outlet", "podcast", "search"];

export function readDiscoverQuery(search: string): DiscoverRequest {
  const q = new URLSearchParams(search);
  const value = (key: string) => {
    const v = q.get(key);
    return v && v.trim() ? v.trim() : null;
  };
  const url = value("url");
  return {
    url: url ? withScheme(url) : null,
    outlet: value("outlet"),
    podcast: value("podcast"),
    search: q.has("search"),
    folderId: value("folderId"),
    source: value("source"),
  };
}

/** The address without the keys that are acted on once, or null when none was there. */
export function withoutOneOffKeys(pathname: string, search: string, hash = ""): string | null {
  const q = new URLSearchParams(search);
  if (!ONE_OFF.some((key) => q.has(key))) return null;
  for (const key of ONE_OFF) q.delete(key);
  const rest = q.toString();
  return `${pathname}${rest ? `?${rest}` : ""}${hash}`;
}
