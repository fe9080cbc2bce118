import { Hono } from "hono";
import { z } from "zod";
import { catalogEntries, catalogTags, searchCatalog } from "../../catalog/entries.js";
import type { AppEnv, Services } from "../../lib/context.js";
import { discover } from "../../feeds/discovery.js";
import { subscribe } from "../../feeds/library.js";
import { assertFolder } from "../../folders/tree.js";
import { ApiError, notFound } from "../../lib/errors.js";
import { jsonBody, limitParam, queryOf } from "../../lib/validate.js";
import { announceAdded } from "../../subscriptions/announce.js";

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
  const { db } = services;
  const app = new Hono<AppEnv>();
  app.route("/", catalogListRoutes(services));
  app.post("/subscribe", async (c) => {
    const body = await jsonBody(c, CatalogSubscribe);
    const userId = c.get("userId");
    await assertFolder(db, userId, body.folder_id);
    if ("outlet_feed_id" in body) {
      const feed = await db.selectFrom("feeds").selectAll().where("id", "=", body.outlet_feed_id).executeTakeFirst();
      if (!feed) throw new ApiError(404, "NOT_FOUND", "Feed not found");
      const { subscription, created } = await subscribe(db, userId, feed, body.folder_id ?? null);
      if (created) services.webhooks.emit(userId, "subscription.added", { subscription_id: subscription.id, url: feed.url, title: feed.title });
      return c.json({ status: "subscribed", message: created ? `Subscribed to ${feed.title}` : `Already subscribed to ${feed.title}` });
    }
    const r = await discover(services, userId, body.url, body.folder_id ?? null, { feedOnly: true });
    const status = r.status === "failed" ? "failed" : r.status === "pending" ? "pending" : "subscribed";
    announceAdded(services, userId, r);
    return c.json({ status, message: r.message, subscription_id: r.subscription_id ?? null });
  });
  return app;
}
