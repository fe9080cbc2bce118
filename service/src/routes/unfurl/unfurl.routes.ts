import { Hono } from "hono";
import type { Services } from "../../lib/context.js";
import { notFound } from "../../lib/errors.js";
import { decodeKey } from "../../lib/url-key.js";
import { linkPreviews } from "../../previews/link-previews.js";

/** Link previews for embedded media, by the key of the page's address. */
export function unfurlRoutes({ fetcher }: Services) {
  const app = new Hono();
  const previews = linkPreviews(fetcher);

  app.get("/:key", async (c) => {
    const url = decodeKey(c.req.param("key"));
    if (!url) throw notFound("Preview");
    const preview = await previews.preview(url);
    if (!preview) throw notFound("Preview");
    return c.json(preview, 200, { "cache-control": "public, max-age=300" });
  });
  return app;
}
