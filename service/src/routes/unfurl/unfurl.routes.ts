import { Hono } from "hono";
import type { AppEnv } from "../../lib/app-env.js";
import type { Services } from "../../services.js";
import { notFound } from "../../lib/errors.js";
import { requireUser, type SessionCache } from "../../auth/session.js";
import { decodeKey } from "../../lib/url-key.js";
import { linkPreviews } from "../../previews/link-previews.js";

/**
 * Link previews for embedded media, by the key of the page's address, for signed-in readers only:
 * the browser sends its session cookie, the desktop program's relay the stored bearer token.
 */
export function unfurlRoutes({ fetcher, auth }: Services, sessions?: SessionCache) {
  const app = new Hono<AppEnv>();
  const previews = linkPreviews(fetcher);

  app.use("*", requireUser(auth, sessions));

  app.get("/:key", async (c) => {
    const url = decodeKey(c.req.param("key"));
    if (!url) throw notFound("Preview");
    const preview = await previews.preview(url);
    if (!preview) throw notFound("Preview");
    return c.json(preview, 200, { "cache-control": "private, max-age=300" });
  });
  return app;
}
