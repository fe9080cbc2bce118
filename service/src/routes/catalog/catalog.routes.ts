import { Hono } from "hono";
import { z } from "zod";
import { catalogEntries, catalogTags, searchCatalog } from "../../catalog/entries.js";
import type { AppEnv } from "../../lib/app-env.js";
import type { Services } from "../../services.js";
import { notFound } from "../../lib/errors.js";
import { jsonBody, limitParam, queryOf } from "../../lib/validate.js";
import { catalogHandlers } from "./catalog.handlers.js";

/** The discovery catalogue: lists, one entry's detail, topics and search. */
function catalogListRoutes({ settings }: Services) {
  const app = new Hono<AppEnv>();
  const entries = catalogEntries(settings.publicOrigin);
  const { outlets, podcasts } = entries;
  const List = z.object({ limit: limitParam(12, 100) });
  const Search = z.object({
    q: z.string().trim().max(200).default(""),
    tag: z.string().max(60).optional(),
    language: z.string().max(10).optional(),
    limit: limitParam(20, 100),
  });

  app.get("/outlets", (c) => c.json({ data: outlets.slice(0, queryOf(c, List).limit) }));
  app.get("/podcasts", (c) => c.json({ data: podcasts.slice(0, queryOf(c, List).limit) }));
  app.get("/tags", (c) => c.json({ data: catalogTags() }));
  app.get("/outlets/:id", (c) => {
    const outlet = outlets.find((x) => x.id === c.req.param("id"));
    if (!outlet) throw notFound("Outlet");
    return c.json(outlet);
  });
  app.get("/podcasts/:id", (c) => {
    const podcast = podcasts.find((x) => x.id === c.req.param("id"));
    if (!podcast) throw notFound("Podcast");
    return c.json(podcast);
  });
  app.get("/search", (c) => {
    const q = queryOf(c, Search);
    const found = searchCatalog(entries, { q: q.q, tag: q.tag || undefined, language: q.language || undefined });
    return c.json({ data: found.slice(0, q.limit), pagination: { total: found.length, has_more: found.length > q.limit } });
  });
  return app;
}

const CatalogSubscribe = z.union([
  z.object({ url: z.string().trim().min(1).max(2048), folder_id: z.string().max(200).nullable().optional() }),
  z.object({ outlet_feed_id: z.string().min(1).max(200), folder_id: z.string().max(200).nullable().optional() }),
]);

/** Subscribing to one chosen candidate (or to the feed an item came from), and the catalogue. */
export function catalogRoutes(services: Services) {
  const app = new Hono<AppEnv>();
  const catalog = catalogHandlers(services);
  app.route("/", catalogListRoutes(services));
  app.post("/subscribe", async (c) => c.json(await catalog.subscribe(c.get("userId"), await jsonBody(c, CatalogSubscribe))));
  return app;
}
