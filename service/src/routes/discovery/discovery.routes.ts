import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv } from "../../lib/app-env.js";
import type { Services } from "../../services.js";
import { jsonBody } from "../../lib/validate.js";
import { subscribeByAddress } from "../../subscriptions/add.js";

const Discover = z.object({
  url: z.string().trim().min(1).max(2048),
  folder_id: z.string().max(200).nullable().optional(),
});

export function discoveryRoutes(services: Services) {
  const app = new Hono<AppEnv>();
  app.post("/", async (c) => {
    const body = await jsonBody(c, Discover);
    return c.json(await subscribeByAddress(services, c.get("userId"), body.url, body.folder_id ?? null));
  });
  return app;
}
