import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv } from "../../lib/app-env.js";
import type { Services } from "../../services.js";
import { idList, jsonBody, limitParam, offsetParam, queryOf } from "../../lib/validate.js";
import { savedSearchHandlers } from "./saved-searches.handlers.js";

const name = z.string().trim().min(1).max(64);
const chosenIds = z.array(z.string().min(1).max(200)).max(500);
const options = z.array(z.object({ label: z.string().max(500), value: z.string().min(1).max(200) }).strict()).max(500);
/** A day as the date field gives it, or a full time stamp. */
const day = z
  .string()
  .max(40)
  .refine((v) => v === "" || !Number.isNaN(Date.parse(v)), "not a date");

/**
 * The article filter a search was saved with: only the filter's own fields, each of its own kind,
 * so that whatever applies a saved search can trust what it reads back.
 */
const queryData = z
  .object({
    query: z.string().max(500),
    include_global: z.boolean(),
    include_body: z.boolean(),
    is_read: z.enum(["all", "read", "unread"]),
    is_saved: z.enum(["all", "true", "false"]),
    subscription_ids: chosenIds,
    subscription_options: options,
    tag_ids: chosenIds,
    tag_options: options,
    folder_ids: chosenIds,
    folder_options: options,
    from_date: day,
    to_date: day,
  })
  .partial()
  .strict();

export function savedSearchRoutes(services: Services) {
  const app = new Hono<AppEnv>();
  const searches = savedSearchHandlers(services);

  app.get("/", async (c) => {
    const q = queryOf(c, z.object({ limit: limitParam(50, 500), offset: offsetParam }));
    return c.json(await searches.list(c.get("userId"), q.limit, q.offset));
  });

  app.post("/", async (c) => {
    const body = await jsonBody(c, z.object({ name, query_data: queryData }));
    return c.json(await searches.create(c.get("userId"), body.name, body.query_data), 201);
  });

  app.delete("/", async (c) => {
    const { search_ids } = await jsonBody(c, z.object({ search_ids: idList.pipe(z.array(z.string()).min(1)) }));
    return c.json(await searches.removeMany(c.get("userId"), search_ids));
  });

  app.get("/:id", async (c) => c.json(await searches.one(c.get("userId"), c.req.param("id"))));

  app.patch("/:id", async (c) => {
    const body = await jsonBody(c, z.object({ name: name.optional(), query_data: queryData.optional() }).strict());
    return c.json(await searches.change(c.get("userId"), c.req.param("id"), body));
  });

  app.delete("/:id", async (c) => c.json(await searches.remove(c.get("userId"), c.req.param("id"))));

  return app;
}
