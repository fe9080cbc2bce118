import { Hono } from "hono";
import type { Services } from "../lib/context.js";
import { notFound } from "../lib/errors.js";
import { DEMO_FEEDS, DEMO_PODCAST } from "./content.js";
import { demoImage } from "./images.js";
import { demoIndexHtml, feedPath, renderArticlePage, renderFeed, renderPodcast, renderTones } from "./render.js";

/** Serves the demo feeds, their pages and the podcast's generated audio on the service's origin. */
export function demoRoutes({ settings }: Services) {
  const app = new Hono();
  const origin = settings.publicOrigin;

  app.get("/", (c) => c.html(demoIndexHtml(origin)));

  app.get("/feeds/:file", (c) => {
    const file = c.req.param("file");
    if (file === `${DEMO_PODCAST.name}.xml`) {
      return c.body(renderPodcast(origin), 200, { "content-type": "application/rss+xml; charset=utf-8" });
    }
    const feed = DEMO_FEEDS.find((f) => feedPath(f) === `/demo/feeds/${file}`);
    if (!feed) throw notFound("Demo feed");
    const { type, body } = renderFeed(feed, origin);
    return c.body(body, 200, { "content-type": type, "cache-control": "no-cache" });
  });

  app.get("/audio/:file", (c) => {
    const m = /^(.+)-(\d+)\.wav$/.exec(c.req.param("file"));
    const ep = m && m[1] === DEMO_PODCAST.name ? DEMO_PODCAST.episodes.find((e) => e.n === Number(m[2])) : undefined;
    if (!ep) throw notFound("Demo audio");
    const wav = renderTones(ep.tones);
    return c.body(new Uint8Array(wav), 200, { "content-type": "audio/wav", "content-length": String(wav.length), "cache-control": "public, max-age=86400" });
  });

  app.get("/images/:file", (c) => {
    const png = demoImage(c.req.param("file").replace(/\.png$/, ""));
    if (!png) throw notFound("Demo image");
    return c.body(new Uint8Array(png), 200, { "content-type": "image/png", "content-length": String(png.length), "cache-control": "public, max-age=86400" });
  });

  // Article pages, so "Open source" leads somewhere and the full content can be extracted.
  app.get("/:feed/:slug", (c) => {
    const feed = DEMO_FEEDS.find((f) => f.name === c.req.param("feed"));
    const article = feed?.articles.find((a) => a.slug === c.req.param("slug"));
    if (!feed || !article) throw notFound("Demo article");
    return c.html(renderArticlePage(feed, article, origin));
  });

  return app;
}
