import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv, Services } from "../../lib/context.js";
import { limitParam, queryOf } from "../../lib/validate.js";
import { storyHandlers } from "./stories.handlers.js";

export function storyRoutes(services: Services) {
  const app = new Hono<AppEnv>();
  const stories = storyHandlers(services);
  const Q = z.object({ limit: limitParam(24, 100) });

  app.get("/", async (c) => c.json(await stories.list(c.get("userId"), queryOf(c, Q).limit)));

  app.get("/briefing", async (c) => c.json(await stories.briefing(c.get("userId"), queryOf(c, Q).limit)));

  app.post("/:key/read", async (c) => c.json(await stories.markRead(c.get("userId"), c.req.param("key"))));

  return app;
}
