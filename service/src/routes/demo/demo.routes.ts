import { Hono } from "hono";
import type { Services } from "../../services.js";
import { notFound } from "../../lib/errors.js";
import { mediaFile } from "../../lib/media-file.js";
import { DEMO_FEEDS, DEMO_SHOWS } from "../../demo/content.js";
import { demoImage } from "../../demo/images.js";
import { MEDIA_TYPES, mediaFileName, mediaPath, prepareDemoMedia } from "../../demo/media.js";
import { demoIndexHtml, feedPath, renderArticlePage, renderFeed, renderShow, showFeedPath } from "../../demo/render.js";
import { renderToneShow, renderTones, TONE_SHOW } from "../../demo/tones.js";
import { changingFeedAnswer } from "../../demo/changing-feeds.js";
import { errorText, logger } from "../../lib/logger.js";
import { DEMO_PAGE_POLICY } from "../../lib/content-policy.js";

/** Serves the demo feeds, their pages and the shows' media on the service's origin. */
export function demoRoutes({ settings }: Services) {
  const app = new Hono();
  const origin = settings.publicOrigin;

  // The pages keep their styles, pictures and media; everything else answered here gets the
  // relayed-content policy from the app.
  const page = { "content-security-policy": DEMO_PAGE_POLICY };

  app.get("/", (c) => c.html(demoIndexHtml(origin), 200, page));

  app.get("/feeds/:file", async (c) => {
    const file = c.req.param("file");
    const rss = { "content-type": "application/rss+xml; charset=utf-8", "cache-control": "no-cache" };
    const show = DEMO_SHOWS.find((sh) => showFeedPath(sh) === `/demo/feeds/${file}`);
    if (show) {
      // A show is a podcast only with its episodes: the first reader to ask waits for their media.
      await prepareDemoMedia(settings.dataDir).catch((err: unknown) => logger.error(`demo media: ${errorText(err)}`));
      return c.body(renderShow(show, origin, settings.dataDir), 200, rss);
    }
    if (file === `${TONE_SHOW.name}.xml`) return c.body(renderToneShow(origin), 200, rss);
    const changing = changingFeedAnswer(file, origin, !!(c.req.header("if-none-match") || c.req.header("if-modified-since")));
    if (changing?.status === 404) throw notFound("Demo feed");
    if (changing) return changing.status === 301 ? c.body(null, 301, changing.headers) : c.body(changing.body, 200, changing.headers);
    const feed = DEMO_FEEDS.find((f) => feedPath(f) === `/demo/feeds/${file}`);
    if (!feed) throw notFound("Demo feed");
    const { type, body } = renderFeed(feed, origin);
    return c.body(body, 200, { "content-type": type, "cache-control": "no-cache" });
  });

  app.get("/audio/:file", (c) => {
    const m = /^(.+)-(\d+)\.wav$/.exec(c.req.param("file"));
    const ep = m && m[1] === TONE_SHOW.name ? TONE_SHOW.episodes.find((e) => e.n === Number(m[2])) : undefined;
    if (!ep) throw notFound("Demo audio");
    const wav = renderTones(ep.tones);
    return c.body(new Uint8Array(wav), 200, { "content-type": "audio/wav", "content-length": String(wav.length), "cache-control": "public, max-age=86400" });
  });

  app.get("/media/:file", async (c) => {
    const file = c.req.param("file");
    const ep = DEMO_SHOWS.flatMap((show) => show.episodes.map((e) => ({ show, e }))).find(({ show, e }) => mediaFileName(show, e) === file)?.e;
    const res = ep ? await mediaFile(c, mediaPath(settings.dataDir, file), MEDIA_TYPES[ep.format], "public, max-age=86400") : undefined;
    if (!res) throw notFound("Demo media");
    return res;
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
    return c.html(renderArticlePage(feed, article, origin), 200, page);
  });

  return app;
}
