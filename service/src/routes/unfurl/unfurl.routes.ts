import { Hono } from "hono";
import type { Services } from "../../lib/context.js";
import { notFound } from "../../lib/errors.js";
import { decodeKey } from "../../lib/url-key.js";
import { previewFromHtml, type Preview } from "../../previews/preview.js";

const TTL_MS = 300_000;

/** Link previews for embedded media, fetched through the guarded fetcher and kept for five minutes. */
export function unfurlRoutes({ fetcher }: Services) {
  const app = new Hono();
  const cache = new Map<string, { at: number; preview: Preview | null }>();

  app.get("/:key", async (c) => {
    const url = decodeKey(c.req.param("key"));
    if (!url) throw notFound("Preview");
    const hit = cache.get(url);
    let preview: Preview | null;
    if (hit && Date.now() - hit.at < TTL_MS) preview = hit.preview;
    else {
      preview = null;
      try {
        const res = await fetcher.fetch(url);
        if (res.status < 400 && /html/i.test(res.contentType)) preview = previewFromHtml(res.url, res.body);
      } catch {
        preview = null;
      }
      if (cache.size > 1000) cache.clear();
      cache.set(url, { at: Date.now(), preview });
    }
    if (!preview) throw notFound("Preview");
    return c.json(preview, 200, { "cache-control": "public, max-age=300" });
  });
  return app;
}
