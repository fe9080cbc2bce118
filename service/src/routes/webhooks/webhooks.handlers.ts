import type { WebhookDeliveryRow, WebhookRow } from "../../db/schema.js";
import type { Services } from "../../services.js";
import { ApiError, notFound } from "../../lib/errors.js";
import { newId, nowIso } from "../../lib/validate.js";
import { newSecret, type WebhookEvent } from "../../webhooks/dispatcher.js";
import {
  deleteWebhook,
  deliveryStatuses,
  findDelivery,
  findWebhook,
  insertWebhookWithin,
  listDeliveries,
  listWebhooks,
  updateWebhook,
  type DeliveryFilter,
  WEBHOOKS_PER_USER,
} from "../../webhooks/store.js";

export interface WebhookChange {
  url?: string;
  name?: string | null;
  events?: WebhookEvent[];
  is_active?: boolean;
}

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

/** What each webhook endpoint does, given its checked input: answers the body the route sends. */
export function webhookHandlers({ db, webhooks }: Services) {
  async function find(userId: string, id: string) {
    const r = await findWebhook(db, userId, id);
    if (!r) throw notFound("Webhook");
    return r;
  }

  return {
    /** The user's webhook; the routes look it up before reading a body, so a wrong id is a 404 first. */
    find,

    async list(userId: string) {
      return { data: (await listWebhooks(db, userId)).map(toWebhook) };
    },

    async create(userId: string, body: { url: string; name?: string; events: WebhookEvent[] }) {
      const id = newId();
      const secret = newSecret();
      const row: WebhookRow = {
        id,
        user_id: userId,
        name: body.name || null,
        url: body.url,
        events: JSON.stringify([...new Set(body.events)]),
        // Kept sealed: read back only to sign deliveries.
        secret: webhooks.secrets.seal(id, secret),
        is_active: 1,
        disabled_reason: null,
        consecutive_failures: 0,
        created_at: nowIso(),
        updated_at: nowIso(),
      };
      if (!(await insertWebhookWithin(db, row, WEBHOOKS_PER_USER))) {
        throw new ApiError(409, "WEBHOOK_LIMIT_REACHED", `You can have at most ${WEBHOOKS_PER_USER} webhooks`, `You can have at most ${WEBHOOKS_PER_USER} webhooks. Delete one to add another.`);
      }
      // The secret is shown once, at creation.
      return { ...toWebhook(row), secret };
    },

    show: (hook: WebhookRow) => toWebhook(hook),

    async change(hook: WebhookRow, body: WebhookChange) {
      const set: Partial<WebhookRow> = { updated_at: nowIso() };
      if (body.url !== undefined) set.url = body.url;
      if (body.name !== undefined) set.name = body.name || null;
      if (body.events !== undefined) set.events = JSON.stringify([...new Set(body.events)]);
      if (body.is_active !== undefined) {
        set.is_active = body.is_active ? 1 : 0;
        // Resuming gives a disabled webhook a fresh start.
        if (body.is_active) Object.assign(set, { disabled_reason: null, consecutive_failures: 0 });
      }
      await updateWebhook(db, hook.id, set);
      // Retries that waited while it was paused continue; pausing drops their timers meanwhile.
      if (body.is_active) await webhooks.resume();
      else if (body.is_active === false) await webhooks.endRetries(hook.id);
      return toWebhook(await find(hook.user_id, hook.id));
    },

    async remove(hook: WebhookRow) {
      await webhooks.endRetries(hook.id);
      await deleteWebhook(db, hook.id);
      return { message: "Webhook deleted" };
    },

    async stats(hook: WebhookRow) {
      const rows = await deliveryStatuses(db, hook.id);
      const count = (s: string) => rows.filter((r) => r.status === s).length;
      const done = count("success") + count("failed");
      return {
        total: rows.length,
        success: count("success"),
        failed: count("failed"),
        pending: count("pending"),
        success_rate: done ? Math.round((count("success") / done) * 1000) / 10 : null,
      };
    },

    async deliveries(hook: WebhookRow, filter: DeliveryFilter) {
      return { data: (await listDeliveries(db, hook.id, filter)).map(toDelivery) };
    },

    async sendTest(hook: WebhookRow, eventType: WebhookEvent | undefined) {
      const d = await webhooks.record(hook, "webhook.test", { test: true, event_type: eventType ?? "webhook.test" });
      return toDelivery((await webhooks.deliverNow(d.id)) ?? d);
    },

    async resend(hook: WebhookRow, deliveryId: string) {
      const d = await findDelivery(db, hook.id, deliveryId);
      if (!d) throw notFound("Delivery");
      if (hook.is_active !== 1) throw new ApiError(409, "CONFLICT", "Resume the webhook before resending");
      // Sent again at once; if it fails, the retry schedule starts over.
      return toDelivery((await webhooks.deliverNow(d.id, { restart: true })) ?? d);
    },
  };
}
