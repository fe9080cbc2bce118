import { Hono } from "hono";
import type { AppEnv } from "../../lib/app-env.js";
import type { Services } from "../../services.js";
import { sidebarOf } from "../../subscriptions/sidebar.js";

export function sidebarRoutes({ db }: Services) {
  const app = new Hono<AppEnv>();
  app.get("/", async (c) => c.json(await sidebarOf(db, c.get("userId"))));
  return app;
}
