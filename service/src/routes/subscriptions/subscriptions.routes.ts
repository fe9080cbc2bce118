import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv } from "../../lib/app-env.js";
import type { Services } from "../../services.js";
import { idList, jsonBody, limitParam, offsetParam, queryBool, queryOf } from "../../lib/validate.js";
import { subscriptionHandlers } from "./subscriptions.handlers.js";

const SPEEDS = [0.5, 0.75, 1, 1.25, 1.5, 1.75, 2];

const fields = {
  // null moves a subscription out of its folder; an empty id is a mistake, not "no folder".
  folder_id: z.string().min(1).max(200).nullable().optional(),
  is_active: z.boolean().optional(),
  is_pinned: z.boolean().optional(),
  notify_on_new: z.boolean().optional(),
};

const SubscriptionPatch = z
  .object({
    ...fields,
    title: z.string().trim().min(1).max(200).optional(),
    playback_speed: z
      .number()
      .refine((v) => SPEEDS.includes(v), "unsupported speed")
      .nullable()
      .optional(),
    // The reader has seen that the feed moved: only clearing the notice is possible.
    moved_from: z.null().optional(),
  })
  .strict();

const BulkPatch = z.object({ subscription_ids: idList.pipe(z.array(z.string()).min(1)), ...fields }).strict();
const BulkDelete = z.object({ subscription_ids: idList.pipe(z.array(z.string()).min(1)) });

const ListParams = z.object({
  all: queryBool.optional(),
  limit: limitParam(50, 1000),
  offset: offsetParam,
  source_type: z.enum(["feed", "podcast", "newsletter", "web", "social"]).optional(),
  failing: queryBool.optional(),
});

export function subscriptionRoutes(services: Services) {
  const app = new Hono<AppEnv>();
  const subscriptions = subscriptionHandlers(services);

  app.get("/", async (c) => {
    const q = queryOf(c, ListParams);
    return c.json(await subscriptions.table(c.get("userId"), { sourceType: q.source_type, failing: q.failing, limit: q.limit, offset: q.offset }));
  });

  app.get("/check", async (c) => c.json(await subscriptions.kinds(c.get("userId"))));

  app.post("/newsletters", async (c) => {
    const body = await jsonBody(c, z.object({ title: z.string().trim().min(1).max(200), folder_id: fields.folder_id }));
    return c.json(await subscriptions.createNewsletter(c.get("userId"), body.title, body.folder_id), 201);
  });

  app.patch("/", async (c) => {
    const { subscription_ids, ...flags } = await jsonBody(c, BulkPatch);
    return c.json(await subscriptions.changeMany(c.get("userId"), subscription_ids, flags));
  });

  app.delete("/", async (c) => {
    const { subscription_ids } = await jsonBody(c, BulkDelete);
    return c.json(await subscriptions.removeMany(c.get("userId"), subscription_ids));
  });

  app.get("/:id", async (c) => c.json(await subscriptions.one(c.get("userId"), c.req.param("id"))));

  app.patch("/:id", async (c) => {
    const patch = await jsonBody(c, SubscriptionPatch);
    return c.json(await subscriptions.change(c.get("userId"), c.req.param("id"), patch));
  });

  app.delete("/:id", async (c) => c.json(await subscriptions.remove(c.get("userId"), c.req.param("id"))));

  return app;
}
