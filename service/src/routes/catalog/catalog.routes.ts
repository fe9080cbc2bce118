import { Hono } from "hono";
import { z } from "zod";
import { DEMO_FEEDS, DEMO_SHOWS } from "../../demo/content.js";
import { demoImageUrl, feedPath, showFeedPath } from "../../demo/render.js";
import type { AppEnv, Services } from "../../lib/context.js";
import { notFound } from "../../lib/errors.js";
import { limitParam, queryOf } from "../../lib/validate.js";

const TOPICS: Record<string, string> = {
  "society-culture": "Society & Culture",
  news: "News",
  business: "Business",
  comedy: "Comedy",
  technology: "Technology",
};

/**
 * The discovery catalogue. Offline there is no directory of the world's outlets, so the catalogue
 * lists what this service can always reach: its own demo feeds.
 */
export function catalogEntries(origin: string) {
  const host = new URL(origin).host;
  const outlets = DEMO_FEEDS.map((f) => ({
    type: "outlet" as const,
    id: f.name,
    slug: f.name,
    name: f.title,
    domain: host,
    description: f.description,
    feed_url: `${origin}${feedPath(f)}`,
    tags: f.topics,
    language: "en",
  }));
  const podcasts = DEMO_SHOWS.map((show) => ({
    type: "podcast" as const,
    id: show.name,
    title: show.title,
    artist: show.artist,
    description: show.description,
    feed_url: `${origin}${showFeedPath(show)}`,
    artwork_url: demoImageUrl(origin, show.cover),
    tags: show.topics,
    language: "en",
  }));
  return { outlets, podcasts };
}

export function catalogListRoutes({ settings }: Services) {
  const app = new Hono<AppEnv>();
  const { outlets, podcasts } = catalogEntries(settings.publicOrigin);
  const Q = z.object({ limit: limitParam(12, 100) });

  app.get("/outlets", (c) => c.json({ data: outlets.slice(0, queryOf(c, Q).limit) }));
  app.get("/podcasts", (c) => c.json({ data: podcasts.slice(0, queryOf(c, Q).limit) }));
  app.get("/tags", (c) => c.json({ data: Object.entries(TOPICS).map(([slug, name]) => ({ slug, name })) }));
  app.get("/outlets/:id", (c) => {
    const o = outlets.find((x) => x.id === c.req.param("id"));
    if (!o) throw notFound("Outlet");
    return c.json(o);
  });
  app.get("/podcasts/:id", (c) => {
    const p = podcasts.find((x) => x.id === c.req.param("id"));
    if (!p) throw notFound("Podcast");
    return c.json(p);
  });
  app.get("/search", (c) => {
    const q = queryOf(c, z.object({ q: z.string().trim().max(200).default(""), tag: z.string().max(60).optional(), language: z.string().max(10).optional(), limit: limitParam(20, 100) }));
    const needle = q.q.toLowerCase();
    const match = (e: { tags: string[]; language: string; description: string }, name: string) =>
      (!needle || name.toLowerCase().includes(needle) || e.description.toLowerCase().includes(needle)) &&
      (!q.tag || e.tags.includes(q.tag)) &&
      (!q.language || e.language === q.language);
    const data = [...outlets.filter((o) => match(o, o.name)), ...podcasts.filter((p) => match(p, p.title))];
    return c.json({ data: data.slice(0, q.limit), pagination: { total: data.length, has_more: data.length > q.limit } });
  });
  return app;
}
