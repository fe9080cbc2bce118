import type { FeedFetcher } from "../feeds/fetcher.js";
import { previewFromHtml, type Preview } from "./preview.js";

const TTL_MS = 300_000;
const MAX_ENTRIES = 1000;

/**
 * Link previews of pages, fetched through the guarded fetcher and kept for five minutes, the
 * failures too, so a page showing the same link many times fetches it once.
 */
export function linkPreviews(fetcher: FeedFetcher) {
  const cache = new Map<string, { at: number; preview: Preview | null }>();

  async function fetchPreview(url: string): Promise<Preview | null> {
    try {
      const res = await fetcher.fetch(url);
      return res.status < 400 && /html/i.test(res.contentType) ? previewFromHtml(res.url, res.body) : null;
    } catch {
      return null;
    }
  }

  return {
    async preview(url: string): Promise<Preview | null> {
      const hit = cache.get(url);
      if (hit && Date.now() - hit.at < TTL_MS) return hit.preview;
      const preview = await fetchPreview(url);
      if (cache.size > MAX_ENTRIES) cache.clear();
      cache.set(url, { at: Date.now(), preview });
      return preview;
    },
  };
}
