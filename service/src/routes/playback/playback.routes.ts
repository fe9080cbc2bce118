import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv } from "../../lib/app-env.js";
import type { Services } from "../../services.js";
import { jsonBody } from "../../lib/validate.js";
import { playbackQueueHandlers } from "./playback.handlers.js";

/** The "Up Next" queue: items in the user's chosen order, with what the player needs to start one. */
export function playbackQueueRoutes(services: Services) {
  const app = new Hono<AppEnv>();
  const queue = playbackQueueHandlers(services);

  app.get("/", async (c) => c.json(await queue.list(c.get("userId"))));

  app.post("/", async (c) => {
    const { item_id } = await jsonBody(c, z.object({ item_id: z.string().min(1).max(200) }));
    return c.json(await queue.add(c.get("userId"), item_id));
  });

  app.patch("/", async (c) => {
    const { item_ids } = await jsonBody(c, z.object({ item_ids: z.array(z.string().max(200)).max(1000) }));
    return c.json(await queue.reorder(c.get("userId"), item_ids));
  });

  app.delete("/", async (c) => c.json(await queue.clear(c.get("userId"))));

  app.delete("/:itemId", async (c) => c.json(await queue.remove(c.get("userId"), c.req.param("itemId"))));

  app.post("/:itemId/play", async (c) => c.json(await queue.play(c.get("userId"), c.req.param("itemId"))));

  return app;
}
