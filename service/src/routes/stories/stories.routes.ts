import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv } from "../../lib/app-env.js";
import type { Services } from "../../services.js";
import { limitParam, queryOf } from "../../lib/validate.js";
import { storyHandlers } from "./stories.handlers.js";

export function storyRoutes(services: Services) {
  const app = new Hono<AppEnv>();
  const stories = storyHandlers(services);
  const Q = z.object({ limit: limitParam(24, 100) });

  // The lists come already written out (they are kept between requests as text).
  const json = { "Content-Type": "application/json" };
  app.get("/", async (c) => c.body(await stories.list(c.get("userId"), queryOf(c, Q).limit), 200, json));

  app.get("/briefing", async (c) => c.body(await stories.briefing(c.get("userId"), queryOf(c, Q).limit), 200, json));

  app.post("/:key/read", async (c) => c.json(await stories.markRead(c.get("userId"), c.req.param("key"))));

  return app;
}
