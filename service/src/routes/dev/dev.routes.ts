import { Hono } from "hono";
import { z } from "zod";
import { storeItems } from "../../feeds/library.js";
import { plainSummary } from "../../feeds/text.js";
import type { Services } from "../../lib/context.js";
import { isLoopbackClient } from "../../lib/client-address.js";
import { ApiError } from "../../lib/errors.js";
import { jsonBody, newId } from "../../lib/validate.js";

/** Development helpers; never reachable from another machine. */
export function devRoutes({ mailbox, db, refresher }: Services) {
  const app = new Hono();
  app.use("*", async (c, next) => {
    if (!isLoopbackClient(c)) throw new ApiError(403, "FORBIDDEN", "Only available on loopback");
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
    const sub = await db.selectFrom("subscriptions").select("feed_id").where("newsletter_address", "=", body.to.toLowerCase()).executeTakeFirst();
    if (!sub) throw new ApiError(404, "NOT_FOUND", "No newsletter has this address");
    const feed = await db.selectFrom("feeds").selectAll().where("id", "=", sub.feed_id).executeTakeFirstOrThrow();
    const items = await storeItems(db, feed, [
      {
        guid: newId(),
        item_type: "article",
        title: body.subject,
        canonical_url: null,
        author: body.from ?? null,
        published_at: new Date().toISOString(),
        summary: plainSummary(body.html),
        content: body.html,
        media_url: null,
        audio_url: null,
        media_mime: null,
        artwork_url: null,
        duration_seconds: null,
      },
    ]);
    await refresher.announce([{ feed, items }]);
    return c.json({ item_id: items[0].id }, 201);
  });
  return app;
}
