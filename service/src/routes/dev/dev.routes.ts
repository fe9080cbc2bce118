import { Hono } from "hono";
import { z } from "zod";
import { deliverNewsletter } from "../../feeds/newsletters.js";
import type { Services } from "../../services.js";
import { isLoopbackClient, isOwnLoopbackHost } from "../../lib/client-address.js";
import { ApiError } from "../../lib/errors.js";
import { jsonBody } from "../../lib/validate.js";

/**
 * Development helpers, mounted only in the development configuration; never reachable from
 * another machine, nor from a page of another name that was rebound to this one.
 */
export function devRoutes({ mailbox, db, refresher, settings }: Services) {
  const app = new Hono();
  app.use("*", async (c, next) => {
    if (!isLoopbackClient(c)) throw new ApiError(403, "FORBIDDEN", "Only available on loopback");
    // In-process requests carry no Host header; their address names the host instead.
    const host = c.req.header("host") ?? new URL(c.req.url).host;
    if (!isOwnLoopbackHost(host, settings.port)) throw new ApiError(403, "FORBIDDEN", "Only available under the service's own loopback address");
    await next();
  });
  app.get("/mailbox", (c) => {
    const email = c.req.query("email");
    if (!email) throw new ApiError(400, "BAD_REQUEST", "Query parameter email is required");
    return c.json({ messages: mailbox.for(email) });
  });

  // Stands in for inbound e-mail: delivers one issue to a newsletter address.
  app.post("/newsletters/deliver", async (c) => {
    const body = await jsonBody(
      c,
      z.object({ to: z.string().trim().max(320).regex(/^[^@\s]+@[^@\s]+$/, "not an e-mail address"), subject: z.string().trim().min(1).max(300), html: z.string().max(500_000), from: z.string().max(200).optional() }),
    );
    const itemId = await deliverNewsletter(db, refresher, body);
    return c.json({ item_id: itemId }, 201);
  });

  // Runs the feed refresh the schedule would run, at once, for journeys that watch feed health.
  app.post("/feeds/refresh", async (c) => c.json(await refresher.refreshAll()));
  return app;
}
