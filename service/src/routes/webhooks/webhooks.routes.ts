import { Hono } from "hono";
import { z } from "zod";
import type { WebhookDeliveryRow, WebhookRow } from "../../db/schema.js";
import type { AppEnv, Services } from "../../lib/context.js";
import { ApiError, notFound } from "../../lib/errors.js";
import { jsonBody, limitParam, newId, nowIso, queryOf } from "../../lib/validate.js";
import { WEBHOOK_EVENTS, newSecret } from "../../webhooks/dispatcher.js";

const events = z.array(z.enum(WEBHOOK_EVENTS)).min(1).max(WEBHOOK_EVENTS.length);

function toWebhook(r: WebhookRow) {
  return {
    id: r.id,
    name: r.name,
    url: r.url,
    events: JSON.parse(r.events) as string[],
    is_active: r.is_active === 1,
    disabled_reason: r.disabled_reason,
    created_at: r.created_at,
    updated_at: r.updated_at,
  };
}

function toDelivery(d: WebhookDeliveryRow) {
  return {
    id: d.id,
    event_id: d.event_id,
    event_type: d.event_type,
    status: d.status,
    attempts: d.attempts,
    next_attempt_at: d.next_attempt_at,
    response_status: d.response_status,
    error: d.error,
    payload: JSON.parse(d.payload),
    created_at: d.created_at,
    updated_at: d.updated_at,
  };
}

export function webhookRoutes({ db, webhooks, fetcher }: Services) {
  const app = new Hono<AppEnv>();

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

  async function one(userId: string, id: string) {
    const r = await db.selectFrom("webhooks").selectAll().where("user_id", "=", userId).where("id", "=", id).executeTakeFirst();
    if (!r) throw notFound("Webhook");
    return r;
  }

  app.get("/", async (c) => {
    const rows = await db.selectFrom("webhooks").selectAll().where("user_id", "=", c.get("userId")).orderBy("created_at", "desc").execute();
    return c.json({ data: rows.map(toWebhook) });
  });

  app.post("/", async (c) => {
    const body = await jsonBody(c, z.object({ url: endpoint, name: z.string().trim().max(64).optional(), events }));
    const row: WebhookRow = {
      id: newId(),
      user_id: c.get("userId"),
      name: body.name || null,
      url: body.url,
      events: JSON.stringify([...new Set(body.events)]),
      secret: newSecret(),
      is_active: 1,
      disabled_reason: null,
      consecutive_failures: 0,
      created_at: nowIso(),
      updated_at: nowIso(),
    };
    await db.insertInto("webhooks").values(row).execute();
    // The secret is shown once, at creation.
    return c.json({ ...toWebhook(row), secret: row.secret }, 201);
  });

  app.get("/:id", async (c) => c.json(toWebhook(await one(c.get("userId"), c.req.param("id")))));

  app.patch("/:id", async (c) => {
    const userId = c.get("userId");
    const hook = await one(userId, c.req.param("id"));
    const body = await jsonBody(
      c,
      z.object({ url: endpoint.optional(), name: z.string().trim().max(64).nullable().optional(), events: events.optional(), is_active: z.boolean().optional() }).strict(),
    );
    const set: Partial<WebhookRow> = { updated_at: nowIso() };
    if (body.url !== undefined) set.url = body.url;
    if (body.name !== undefined) set.name = body.name || null;
    if (body.events !== undefined) set.events = JSON.stringify([...new Set(body.events)]);
    if (body.is_active !== undefined) {
      set.is_active = body.is_active ? 1 : 0;
      // Resuming gives a disabled webhook a fresh start.
      if (body.is_active) Object.assign(set, { disabled_reason: null, consecutive_failures: 0 });
    }
    await db.updateTable("webhooks").set(set).where("id", "=", hook.id).execute();
    // Retries that waited while it was paused continue.
    if (body.is_active) await webhooks.resume();
    return c.json(toWebhook(await one(userId, hook.id)));
  });

  app.delete("/:id", async (c) => {
    const hook = await one(c.get("userId"), c.req.param("id"));
    await db.deleteFrom("webhooks").where("id", "=", hook.id).execute();
    return c.json({ message: "Webhook deleted" });
  });

  app.get("/:id/stats", async (c) => {
    const hook = await one(c.get("userId"), c.req.param("id"));
    const rows = await db.selectFrom("webhook_deliveries").select("status").where("webhook_id", "=", hook.id).execute();
    const count = (s: string) => rows.filter((r) => r.status === s).length;
    const done = count("success") + count("failed");
    return c.json({
      total: rows.length,
      success: count("success"),
      failed: count("failed"),
      pending: count("pending"),
      success_rate: done ? Math.round((count("success") / done) * 1000) / 10 : null,
    });
  });

  app.get("/:id/deliveries", async (c) => {
    const hook = await one(c.get("userId"), c.req.param("id"));
    const q = queryOf(c, z.object({ limit: limitParam(100, 500), status: z.enum(["success", "failed", "pending"]).optional(), event_type: z.string().max(64).optional() }));
    let sel = db.selectFrom("webhook_deliveries").selectAll().where("webhook_id", "=", hook.id);
    if (q.status) sel = sel.where("status", "=", q.status);
    if (q.event_type) sel = sel.where("event_type", "=", q.event_type);
    const rows = await sel.orderBy("created_at", "desc").orderBy("id", "desc").limit(q.limit).execute();
    return c.json({ data: rows.map(toDelivery) });
  });

  app.post("/:id/test", async (c) => {
    const hook = await one(c.get("userId"), c.req.param("id"));
    const body = await jsonBody(c, z.object({ event_type: z.enum(WEBHOOK_EVENTS).optional() }));
    const d = await webhooks.record(hook, "webhook.test", { test: true, event_type: body.event_type ?? "webhook.test" });
    return c.json(toDelivery((await webhooks.deliverNow(d.id)) ?? d));
  });

  app.post("/:id/deliveries/:deliveryId/resend", async (c) => {
    const hook = await one(c.get("userId"), c.req.param("id"));
    const d = await db.selectFrom("webhook_deliveries").selectAll().where("webhook_id", "=", hook.id).where("id", "=", c.req.param("deliveryId")).executeTakeFirst();
    if (!d) throw notFound("Delivery");
    if (hook.is_active !== 1) throw new ApiError(409, "CONFLICT", "Resume the webhook before resending");
    // Sent again at once; if it fails, the retry schedule starts over.
    return c.json(toDelivery((await webhooks.deliverNow(d.id, { restart: true })) ?? d));
  });

  return app;
}
