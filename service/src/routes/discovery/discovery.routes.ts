import { Hono } from "hono";
import { z } from "zod";
import { discover, type DiscoveryResult } from "../../feeds/discovery.js";
import { subscribe } from "../../feeds/library.js";
import type { AppEnv, Services } from "../../lib/context.js";
import { ApiError } from "../../lib/errors.js";
import { jsonBody } from "../../lib/validate.js";
import { assertFolder } from "../../folders/tree.js";
import { catalogListRoutes } from "../catalog/catalog.routes.js";

const Discover = z.object({
  url: z.string().trim().min(1).max(2048),
  folder_id: z.string().max(200).nullable().optional(),
});

/** Webhooks hear of every new subscription, whichever screen made it. */
function announceAdded(services: Services, userId: string, r: DiscoveryResult) {
  if (r.status === "subscribed") services.webhooks.emit(userId, "subscription.added", { subscription_id: r.subscription_id, url: r.feeds[0]?.url, title: r.feeds[0]?.title });
}

export function discoveryRoutes(services: Services) {
  const app = new Hono<AppEnv>();
  app.post("/", async (c) => {
    const body = await jsonBody(c, Discover);
    const userId = c.get("userId");
    await assertFolder(services.db, userId, body.folder_id);
    const r = await discover(services, userId, body.url, body.folder_id ?? null);
    announceAdded(services, userId, r);
    return c.json(r);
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
