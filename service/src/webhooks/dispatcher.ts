import { createHmac, randomBytes } from "node:crypto";
import type { DB } from "../db/database.js";
import type { WebhookDeliveryRow, WebhookRow } from "../db/schema.js";
import type { EventHub } from "../events/hub.js";
import type { FeedFetcher } from "../feeds/fetcher.js";
import { newId, nowIso } from "../lib/validate.js";

export const WEBHOOK_EVENTS = [
  "article.new",
  "article.starred",
  "article.unstarred",
  "subscription.added",
  "subscription.removed",
  "episode.new",
  "newsletter.new",
] as const;

/** After this many failed deliveries in a row a webhook is switched off. */
export const MAX_CONSECUTIVE_FAILURES = 5;

export function newSecret() {
  return `whsec_${randomBytes(24).toString("base64")}`;
}

/** Signature of a delivery as Standard Webhooks define it: HMAC-SHA256 over "id.timestamp.body". */
export function sign(secret: string, id: string, timestamp: number, body: string) {
  const key = Buffer.from(secret.replace(/^whsec_/, ""), "base64");
  return `v1,${createHmac("sha256", key).update(`${id}.${timestamp}.${body}`).digest("base64")}`;
}

/**
 * Sends the user's events to their webhooks: one delivery record per (event, webhook), signed,
 * with the outcome kept for the event log and reported on the alert stream.
 */
export class WebhookDispatcher {
  private readonly inflight = new Set<Promise<unknown>>();

  constructor(
    private readonly db: DB,
    private readonly fetcher: FeedFetcher,
    private readonly hub: EventHub,
  ) {}

  /** Queues an event for every active webhook of the user that wants it; does not wait. */
  emit(userId: string, eventType: string, data: unknown) {
    const p = this.emitNow(userId, eventType, data).catch((e) => console.error("webhook dispatch failed:", e));
    this.inflight.add(p);
    void p.finally(() => this.inflight.delete(p));
  }

  async settle() {
    while (this.inflight.size) await Promise.all([...this.inflight]);
  }

  private async emitNow(userId: string, eventType: string, data: unknown) {
    const hooks = await this.db.selectFrom("webhooks").selectAll().where("user_id", "=", userId).where("is_active", "=", 1).execute();
    for (const h of hooks) {
      if (!(JSON.parse(h.events) as string[]).includes(eventType)) continue;
      await this.deliver(h, await this.record(h, eventType, data));
    }
  }

  async record(hook: WebhookRow, eventType: string, data: unknown): Promise<WebhookDeliveryRow> {
    const eventId = `evt_${newId().replace(/-/g, "")}`;
    const row: WebhookDeliveryRow = {
      id: newId(),
      webhook_id: hook.id,
      event_id: eventId,
      event_type: eventType,
      payload: JSON.stringify({ type: eventType, timestamp: nowIso(), data }),
      status: "pending",
      attempts: 0,
      response_status: null,
      error: null,
      created_at: nowIso(),
      updated_at: nowIso(),
    };
    await this.db.insertInto("webhook_deliveries").values(row).execute();
    return row;
  }

  /** One attempt; answers the updated delivery. */
  async deliver(hook: WebhookRow, delivery: WebhookDeliveryRow): Promise<WebhookDeliveryRow> {
    const ts = Math.floor(Date.now() / 1000);
    let status: number | null = null;
    let error: string | null = null;
    try {
      status = await this.fetcher.post(hook.url, delivery.payload, {
        "content-type": "application/json",
        "webhook-id": delivery.event_id,
        "webhook-timestamp": String(ts),
        "webhook-signature": sign(hook.secret, delivery.event_id, ts, delivery.payload),
      });
      if (status < 200 || status >= 300) error = `status ${status}`;
    } catch (e) {
      error = (e as Error).message;
    }
    const ok = error === null;
    const updated = { status: ok ? "success" : "failed", attempts: delivery.attempts + 1, response_status: status, error, updated_at: nowIso() };
    await this.db.updateTable("webhook_deliveries").set(updated).where("id", "=", delivery.id).execute();
    const failures = ok ? 0 : hook.consecutive_failures + 1;
    const disable = failures >= MAX_CONSECUTIVE_FAILURES && hook.is_active === 1;
    await this.db
      .updateTable("webhooks")
      .set({ consecutive_failures: failures, ...(disable ? { is_active: 0, disabled_reason: "Disabled after repeated delivery failures" } : {}) })
      .where("id", "=", hook.id)
      .execute();
    hook.consecutive_failures = failures;
    this.hub.publish(hook.user_id, "webhook_delivery_update", { webhook_id: hook.id, delivery_id: delivery.id, status: updated.status });
    if (disable) {
      hook.is_active = 0;
      this.hub.publish(hook.user_id, "webhook_disabled", { webhook_id: hook.id });
    }
    return { ...delivery, ...updated };
  }
}
