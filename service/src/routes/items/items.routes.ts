import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv } from "../../lib/app-env.js";
import type { Services } from "../../services.js";
import { idList, jsonBody, queryOf } from "../../lib/validate.js";
import { ListQuery, filterFields, filterFrom } from "../../reading/items.js";
import { itemHandlers } from "./items.handlers.js";

const BulkAction = z.object({
  action: z.enum(["mark_read", "mark_unread", "save", "unsave"]),
  item_ids: idList.pipe(z.array(z.string()).min(1)),
});

const MarkAll = z.object({
  is_read: z.boolean(),
  ...filterFields,
  is_read_filter: z
    .union([z.boolean(), z.enum(["read", "unread", "all"])])
    .transform((v) => (v === "all" ? undefined : v === true || v === "read"))
    .optional(),
});

const ItemPatch = z
  .object({
    is_read: z.boolean().optional(),
    is_saved: z.boolean().optional(),
    notes: z.string().nullable().optional(),
    tag_ids: z.array(z.string().max(200)).max(100).optional(),
    prefers_full_content: z.boolean().optional(),
  })
  .strict();

const Progress = z.object({
  position_seconds: z.number().min(0).max(1e7),
  duration_seconds: z.number().min(0).max(1e7).optional(),
  client_timestamp: z.string().max(40).optional(),
});

const Similar = z.object({ limit: z.coerce.number().int().min(1).max(50).default(10) });

export function itemRoutes(services: Services) {
  const app = new Hono<AppEnv>();
  const items = itemHandlers(services);

  app.get("/", async (c) => c.json(await items.list(c.get("userId"), queryOf(c, ListQuery))));

  app.patch("/", async (c) => {
    const { action, item_ids } = await jsonBody(c, BulkAction);
    return c.json(await items.bulkAction(c.get("userId"), action, item_ids));
  });

  app.put("/", async (c) => {
    const body = await jsonBody(c, MarkAll);
    return c.json(await items.markAll(c.get("userId"), filterFrom({ ...body, is_read: body.is_read_filter }), body.is_read));
  });

  app.get("/:id", async (c) => c.json(await items.open(c.get("userId"), c.req.param("id"), c.req.query("mark_read") !== "false")));

  app.patch("/:id", async (c) => {
    const patch = await jsonBody(c, ItemPatch);
    return c.json(await items.change(c.get("userId"), c.req.param("id"), patch));
  });

  app.post("/:id/translate", async (c) => {
    const body = await jsonBody(c, z.object({ target_language: z.string().max(35).optional() }));
    return c.json(await items.translate(c.get("userId"), c.req.param("id"), body.target_language ?? c.req.query("target")));
  });

  app.get("/:id/translation", async (c) => c.json(await items.translation(c.get("userId"), c.req.param("id"), c.req.query("target"))));

  app.post("/:id/tts", async (c) => {
    const body = await jsonBody(c, z.object({ target_language: z.string().max(35).nullable().optional() }));
    return c.json(await items.narrate(c.get("userId"), c.req.param("id"), body.target_language ?? c.req.query("target") ?? null));
  });

  app.get("/:id/tts", async (c) => c.json(await items.narration(c.get("userId"), c.req.param("id"), c.req.query("target") ?? null)));

  app.post("/:id/read-later", async (c) => c.json(await items.sendToReadLater(c.get("userId"), c.req.param("id"), c.req.query("service"))));

  app.get("/:id/similar", async (c) => c.json(await items.similar(c.get("userId"), c.req.param("id"), queryOf(c, Similar).limit)));

  app.post("/:id/similar/read", async (c) => c.json(await items.readSimilar(c.get("userId"), c.req.param("id"))));

  app.post("/:id/playback-progress", async (c) => {
    const body = await jsonBody(c, Progress);
    return c.json(await items.progress(c.get("userId"), c.req.param("id"), body));
  });

  return app;
}
