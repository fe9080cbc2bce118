import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv } from "../../lib/app-env.js";
import type { Services } from "../../services.js";
import { notFound } from "../../lib/errors.js";
import { isService, SERVICES } from "../../integrations/read-later.js";
import { jsonBody, nowIso } from "../../lib/validate.js";
import { requireConfirmedIdentity } from "../../auth/session.js";

/** Linked read-later services. Credentials are kept sealed and never sent back to the page. */
export function integrationRoutes({ readLater, db }: Services) {
  const app = new Hono<AppEnv>();

  app.get("/", async (c) => c.json({ data: await readLater.links(c.get("userId")) }));

  // Linking hands the service credentials that act for the user elsewhere: only after the user
  // has confirmed who they are, never with an API key.
  app.post("/:service", requireConfirmedIdentity(db), async (c) => {
    const service = c.req.param("service");
    if (!isService(service)) throw notFound("Integration service");
    const { config } = await jsonBody(c, z.object({ config: SERVICES[service].config }));
    const now = nowIso();
    await readLater.link(c.get("userId"), service, config, now);
    return c.json({ service, needs_reconnect: false, created_at: now }, 201);
  });

  app.delete("/:service", async (c) => {
    if (!(await readLater.unlink(c.get("userId"), c.req.param("service")))) throw notFound("Integration");
    return c.json({ message: "Integration unlinked" });
  });

  return app;
}
