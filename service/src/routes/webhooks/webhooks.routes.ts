import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv } from "../../lib/app-env.js";
import type { Services } from "../../services.js";
import { jsonBody, limitParam, queryOf } from "../../lib/validate.js";
import { requireConfirmedIdentity } from "../../auth/session.js";
import { WEBHOOK_EVENTS } from "../../webhooks/dispatcher.js";
import { webhookHandlers } from "./webhooks.handlers.js";

const events = z.array(z.enum(WEBHOOK_EVENTS)).min(1).max(WEBHOOK_EVENTS.length);
const Deliveries = z.object({ limit: limitParam(100, 500), status: z.enum(["success", "failed", "pending"]).optional(), event_type: z.string().max(64).optional() });

export function webhookRoutes(services: Services) {
  const { fetcher } = services;
  const app = new Hono<AppEnv>();
  const hooks = webhookHandlers(services);

  /** Endpoints must be HTTPS; plain HTTP only for addresses the service is told it may reach. */
  const endpoint = z
    .string()
    .trim()
    .max(2048)
    .refine((u) => {
      try {
        const url = new URL(u);
        return url.protocol === "https:" || (url.protocol === "http:" && fetcher.allowsPlainHttp(url));
      } catch {
        return false;
      }
    }, "Must be an HTTPS address");

  app.get("/", async (c) => c.json(await hooks.list(c.get("userId"))));

  app.post("/", async (c) => {
    const body = await jsonBody(c, z.object({ url: endpoint, name: z.string().trim().max(64).optional(), events }));
    return c.json(await hooks.create(c.get("userId"), body), 201);
  });

  app.get("/:id", async (c) => c.json(hooks.show(await hooks.find(c.get("userId"), c.req.param("id")))));

  app.patch("/:id", async (c) => {
    const hook = await hooks.find(c.get("userId"), c.req.param("id"));
    const body = await jsonBody(
      c,
      z.object({ url: endpoint.optional(), name: z.string().trim().max(64).nullable().optional(), events: events.optional(), is_active: z.boolean().optional() }).strict(),
    );
    return c.json(await hooks.change(hook, body));
  });

  // Deleting loses the delivery log for good: only after the user has confirmed who they are.
  app.delete("/:id", requireConfirmedIdentity(services.db), async (c) => c.json(await hooks.remove(await hooks.find(c.get("userId"), c.req.param("id")))));

  app.get("/:id/stats", async (c) => c.json(await hooks.stats(await hooks.find(c.get("userId"), c.req.param("id")))));

  app.get("/:id/deliveries", async (c) => {
    const hook = await hooks.find(c.get("userId"), c.req.param("id"));
    return c.json(await hooks.deliveries(hook, queryOf(c, Deliveries)));
  });

  app.post("/:id/test", async (c) => {
    const hook = await hooks.find(c.get("userId"), c.req.param("id"));
    const body = await jsonBody(c, z.object({ event_type: z.enum(WEBHOOK_EVENTS).optional() }));
    return c.json(await hooks.sendTest(hook, body.event_type));
  });

  app.post("/:id/deliveries/:deliveryId/resend", async (c) => {
    const hook = await hooks.find(c.get("userId"), c.req.param("id"));
    return c.json(await hooks.resend(hook, c.req.param("deliveryId")));
  });

  return app;
}
