import { existsSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { Hono } from "hono";
import type { AppEnv } from "../../lib/app-env.js";
import type { Services } from "../../services.js";
import { errorBody } from "../../lib/errors.js";
import { requireUser, type SessionCache } from "../../auth/session.js";
import { decodeKey } from "../../lib/url-key.js";
import { relayImage } from "../../previews/image-relay.js";
import { bundleHasFile, resolveWebPath } from "../../site/paths.js";

/** Addresses of the service itself; an unknown one there is an API 404, never the start page. */
const API_PREFIXES = ["/v1", "/api", "/notifications", "/dev", "/demo", "/unfurl", "/health", "/images", "/opml-exports"];

/**
 * Browser mode: the exported web app on the service's own origin, so the product also works in a
 * plain browser (with cookies instead of the bearer token), plus the image relay a browser uses.
 * The relay fetches for signed-in readers only (the page's pictures carry its session cookie), so
 * it is nobody else's way onto the network.
 */
export function webRoutes({ settings, fetcher, auth }: Services, sessions?: SessionCache) {
  const app = new Hono<AppEnv>();
  const root = resolve(settings.webOut);

  app.use("/images/*", requireUser(auth, sessions));

  app.get("/images/:key", async (c) => {
    const url = decodeKey(c.req.param("key"));
    const image = url ? await relayImage(fetcher, url) : "missing";
    if (image === "missing") return c.json(errorBody("NOT_FOUND", "Image not found"), 404);
    if (image === "unreachable") return c.json(errorBody("BAD_GATEWAY", "Image could not be fetched"), 502);
    return c.body(new Uint8Array(image.bytes), 200, { "content-type": image.type, "cache-control": "private, max-age=86400" });
  });

  app.on(["GET", "HEAD"], "*", (c) => {
    if (API_PREFIXES.some((p) => c.req.path === p || c.req.path.startsWith(`${p}/`)) || !existsSync(join(root, "index.html"))) {
      return c.json(errorBody("NOT_FOUND", `No route for ${c.req.method} ${c.req.path}`, "The web bundle has not been built (web/out)"), 404);
    }
    const rawPath = new URL(c.req.url).pathname;
    const flight = c.req.header("rsc") !== undefined;
    const r = resolveWebPath(rawPath, flight, (name) => bundleHasFile(root, name));
    if (r.kind === "redirect") return c.body(null, 301, { location: r.location });
    if (r.kind === "missing") return c.json(errorBody("NOT_FOUND", `No page at ${rawPath}`), 404);
    return c.body(new Uint8Array(readFileSync(join(root, r.file))), 200, { "content-type": r.type });
  });

  return app;
}
