import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv } from "../../lib/app-env.js";
import type { Services } from "../../services.js";
import { idList, jsonBody, limitParam, offsetParam, queryOf } from "../../lib/validate.js";
import { tagHandlers } from "./tags.handlers.js";

const name = z.string().trim().min(1).max(64);
const ListParams = z.object({ limit: limitParam(100, 1000), offset: offsetParam });

export function tagRoutes(services: Services) {
  const app = new Hono<AppEnv>();
  const tags = tagHandlers(services);

  app.get("/", async (c) => {
    const q = queryOf(c, ListParams);
    return c.json(await tags.list(c.get("userId"), q.limit, q.offset));
  });

  app.post("/", async (c) => {
    const body = await jsonBody(c, z.object({ name }));
    return c.json(await tags.create(c.get("userId"), body.name), 201);
  });

  app.delete("/", async (c) => {
    const { tag_ids } = await jsonBody(c, z.object({ tag_ids: idList.pipe(z.array(z.string()).min(1)) }));
    return c.json(await tags.removeMany(c.get("userId"), tag_ids));
  });

  app.get("/:id", async (c) => c.json(await tags.one(c.get("userId"), c.req.param("id"))));

  app.patch("/:id", async (c) => {
    const body = await jsonBody(c, z.object({ name }));
    return c.json(await tags.rename(c.get("userId"), c.req.param("id"), body.name));
  });

  app.delete("/:id", async (c) => c.json(await tags.remove(c.get("userId"), c.req.param("id"))));

  return app;
}
