import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv, Services } from "../../lib/context.js";
import { notFound } from "../../lib/errors.js";
import { isService, SERVICES } from "../../integrations/read-later.js";
import { jsonBody, nowIso } from "../../lib/validate.js";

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
