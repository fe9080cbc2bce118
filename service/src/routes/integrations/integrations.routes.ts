import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv, Services } from "../../lib/context.js";
import { ApiError, notFound } from "../../lib/errors.js";
import { jsonBody, nowIso } from "../../lib/validate.js";

/** The read-later services and the fields each one's link needs. */
const SERVICES = {
  readwise: z.object({ access_token: z.string().trim().min(1).max(500) }).strict(),
  instapaper: z.object({ username: z.string().trim().min(1).max(320), password: z.string().max(500).optional() }).strict(),
  raindrop: z.object({ test_token: z.string().trim().min(1).max(500) }).strict(),
  cubox: z.object({ api_url: z.string().trim().url().max(2048) }).strict(),
} as const;
type ServiceId = keyof typeof SERVICES;

const isService = (s: string): s is ServiceId => Object.hasOwn(SERVICES, s);

/** Linked read-later services. Credentials are stored and never sent back to the page. */
export function integrationRoutes({ db }: Services) {
  const app = new Hono<AppEnv>();

  app.get("/", async (c) => {
    const rows = await db.selectFrom("integrations").select(["service", "needs_reconnect", "created_at"]).where("user_id", "=", c.get("userId")).orderBy("service").execute();
    return c.json({ data: rows.map((r) => ({ service: r.service, needs_reconnect: r.needs_reconnect === 1, created_at: r.created_at })) });
  });

  app.post("/:service", async (c) => {
    const service = c.req.param("service");
    if (!isService(service)) throw notFound("Integration service");
    const { config } = await jsonBody(c, z.object({ config: SERVICES[service] }));
    const userId = c.get("userId");
    const values = { user_id: userId, service, config: JSON.stringify(config), needs_reconnect: 0, created_at: nowIso() };
    await db
      .insertInto("integrations")
      .values(values)
      .onConflict((oc) => oc.columns(["user_id", "service"]).doUpdateSet({ config: values.config, needs_reconnect: 0 }))
      .execute();
    return c.json({ service, needs_reconnect: false, created_at: values.created_at }, 201);
  });

  app.delete("/:service", async (c) => {
    const res = await db.deleteFrom("integrations").where("user_id", "=", c.get("userId")).where("service", "=", c.req.param("service")).executeTakeFirst();
    if (Number(res.numDeletedRows) === 0) throw notFound("Integration");
    return c.json({ message: "Integration unlinked" });
  });

  return app;
}

/**
 * Sending an item to a linked service. The reference service runs without internet and holds no
 * agreements with these services, so it answers that the service cannot be reached rather than
 * pretending to have saved anything.
 */
export async function readLater(db: Services["db"], userId: string, itemId: string, service: string | undefined) {
  if (!service || !isService(service)) throw new ApiError(400, "BAD_REQUEST", "Unknown read-later service");
  const link = await db.selectFrom("integrations").select("service").where("user_id", "=", userId).where("service", "=", service).executeTakeFirst();
  if (!link) throw new ApiError(400, "NOT_LINKED", `Link ${service} first`);
  const item = await db.selectFrom("user_items").select("item_id").where("user_id", "=", userId).where("item_id", "=", itemId).executeTakeFirst();
  if (!item) throw notFound("Item");
  throw new ApiError(503, "SERVICE_UNAVAILABLE", "Service unavailable", `${service} cannot be reached from this server`);
}
