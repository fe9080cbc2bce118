import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv } from "../../lib/app-env.js";
import type { Services } from "../../services.js";
import { idList, jsonBody, limitParam, offsetParam, queryOf } from "../../lib/validate.js";
import { folderHandlers } from "./folders.handlers.js";

const name = z.string().trim().min(1).max(100);
// null is the top level; an empty id is a mistake, not "no parent".
const parentId = z.string().min(1).max(200).nullable().optional();

const Create = z.object({ name, parent_id: parentId });
const Patch = z.object({ name: name.optional(), parent_id: parentId, is_pinned: z.boolean().optional() }).strict();
const BulkPatch = z.object({ folder_ids: idList.pipe(z.array(z.string()).min(1)), parent_id: parentId, is_pinned: z.boolean().optional() }).strict();
const BulkDelete = z.object({ folder_ids: idList.pipe(z.array(z.string()).min(1)) });
const ListParams = z.object({ limit: limitParam(100, 1000), offset: offsetParam });

export function folderRoutes(services: Services) {
  const app = new Hono<AppEnv>();
  const folders = folderHandlers(services);

  app.get("/", async (c) => {
    const q = queryOf(c, ListParams);
    return c.json(await folders.list(c.get("userId"), q.limit, q.offset));
  });

  app.post("/", async (c) => {
    const body = await jsonBody(c, Create);
    return c.json(await folders.create(c.get("userId"), body.name, body.parent_id ?? null), 201);
  });

  app.patch("/", async (c) => {
    const { folder_ids, ...patch } = await jsonBody(c, BulkPatch);
    return c.json(await folders.changeMany(c.get("userId"), folder_ids, patch));
  });

  app.delete("/", async (c) => {
    const { folder_ids } = await jsonBody(c, BulkDelete);
    return c.json(await folders.removeMany(c.get("userId"), folder_ids));
  });

  app.get("/:id", async (c) => c.json(await folders.one(c.get("userId"), c.req.param("id"))));

  app.patch("/:id", async (c) => {
    const body = await jsonBody(c, Patch);
    return c.json(await folders.change(c.get("userId"), c.req.param("id"), body));
  });

  app.delete("/:id", async (c) => c.json(await folders.remove(c.get("userId"), c.req.param("id"))));

  app.put("/:id/subscriptions", async (c) => {
    const { is_active } = await jsonBody(c, z.object({ is_active: z.boolean() }));
    return c.json(await folders.setActive(c.get("userId"), c.req.param("id"), is_active));
  });

  return app;
}
