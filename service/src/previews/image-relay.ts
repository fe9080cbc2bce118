import type { FeedFetcher } from "../feeds/fetcher.js";

export type RelayedImage = { bytes: Buffer; type: string } | "missing" | "unreachable";

/**
 * A remote picture fetched for a page through the guarded fetcher. Anything but a picture counts
 * as missing, so the relay never hands a page other content under a picture's address.
 */
export async function relayImage(fetcher: FeedFetcher, url: string): Promise<RelayedImage> {
  try {
    const res = await fetcher.fetch(url);
    if (res.status >= 400 || !/^image\//i.test(res.contentType)) return "missing";
    return { bytes: res.bytes, type: res.contentType };
  } catch {
    return "unreachable";
  }
}
