import { Hono } from "hono";
import type { Services } from "../../services.js";
import { notFound } from "../../lib/errors.js";
import { catalogArtwork, episodeAudio, findOutlet, findShow, renderOutletArticle, renderOutletFeed, renderOutletSite, renderShowFeed } from "../../catalog/feeds.js";

const NO_CACHE = { "cache-control": "no-cache" };
const LONG_CACHE = "public, max-age=86400";

/** Serves the catalogue's outlets and shows as feeds, sites, pictures and audio on the service's own origin. */
export function catalogFeedRoutes({ settings }: Services) {
  const app = new Hono();
  const origin = settings.publicOrigin;

  app.get("/feeds/:file", (c) => {
    const outlet = findOutlet(c.req.param("file").replace(/\.xml$/, ""));
    if (!outlet || !c.req.param("file").endsWith(".xml")) throw notFound("Catalogue feed");
    const { type, body } = renderOutletFeed(outlet, origin);
    return c.body(body, 200, { "content-type": type, ...NO_CACHE });
  });
  app.get("/shows/:file", (c) => {
    const show = findShow(c.req.param("file").replace(/\.xml$/, ""));
    if (!show || !c.req.param("file").endsWith(".xml")) throw notFound("Catalogue show");
    return c.body(renderShowFeed(show, origin), 200, { "content-type": "application/rss+xml; charset=utf-8", ...NO_CACHE });
  });
  app.get("/sites/:slug", (c) => {
    const outlet = findOutlet(c.req.param("slug"));
    if (!outlet) throw notFound("Catalogue site");
    return c.html(renderOutletSite(outlet, origin));
  });
  app.get("/sites/:slug/:n", (c) => {
    const outlet = findOutlet(c.req.param("slug"));
    const page = outlet && /^\d{1,3}$/.test(c.req.param("n")) ? renderOutletArticle(outlet, Number(c.req.param("n")), origin) : null;
    if (!page) throw notFound("Catalogue article");
    return c.html(page);
  });
  app.get("/art/:file", (c) => {
    const png = catalogArtwork(c.req.param("file").replace(/\.png$/, ""));
    if (!png) throw notFound("Catalogue picture");
    return c.body(new Uint8Array(png), 200, { "content-type": "image/png", "content-length": String(png.length), "cache-control": LONG_CACHE });
  });
  app.get("/audio/:file", (c) => {
    const m = /^(.+)-(\d{1,3})\.wav$/.exec(c.req.param("file"));
    const show = m ? findShow(m[1]) : undefined;
    const wav = show && m ? episodeAudio(show, Number(m[2])) : null;
    if (!wav) throw notFound("Catalogue audio");
    return c.body(new Uint8Array(wav), 200, { "content-type": "audio/wav", "content-length": String(wav.length), "cache-control": LONG_CACHE });
  });
  return app;
}
