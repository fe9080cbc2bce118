import { createHmac, randomBytes } from "node:crypto";
import type { DB } from "../db/database.js";
import type { WebhookDeliveryRow, WebhookRow } from "../db/schema.js";
import type { EventHub } from "../events/hub.js";
import type { FeedFetcher } from "../feeds/fetcher.js";
import { systemClock, type Clock } from "../lib/clock.js";
import type { JobQueue } from "../lib/job-queue.js";
import type { WebhookSecretBox } from "../lib/keys.js";
import { newId } from "../lib/validate.js";
import { logger } from "../lib/logger.js";

export const WEBHOOK_EVENTS = [
  "article.new",
  "article.starred",
  "article.unstarred",
  "subscription.added",
  "subscription.removed",
  "episode.new",
  "newsletter.new",
] as const;
export type WebhookEvent = (typeof WEBHOOK_EVENTS)[number];

export const DISABLED_REASON = "Disabled after repeated delivery failures";

/** The queued retry of one delivery, on the queue instances share. */
export const RETRY_JOB = "webhook-retry";
/**
 * How long a retry an instance took is held before it counts as due again: long enough for any
 * attempt, so only an instance that died while attempting it leaves it to the sweep of another.
 */
const RETRY_HOLD_MS = 5 * 60_000;
/** How often each instance queues the retries that came due without one (lost with their instance). */
const SWEEP_MS = 60_000;

export interface RetryPolicy {
  /** Waits before each retry of a failed delivery, in milliseconds; its length is the number of retries. */
  retryDelaysMs: number[];
  /** Failed attempts in a row (over all of a webhook's deliveries) after which it is switched off. */
  disableAfter: number;
}

const SECOND = 1000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;

/** Retries spread over about a day and a half, so an endpoint that is down for a while misses nothing. */
export const DEFAULT_RETRY_POLICY: RetryPolicy = {
  retryDelaysMs: [5 * SECOND, 5 * MINUTE, 30 * MINUTE, 2 * HOUR, 5 * HOUR, 10 * HOUR, 10 * HOUR],
  // Two deliveries that used up every retry.
  disableAfter: 16,
};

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
 * retried on the policy's schedule while it fails, with every outcome kept for the event log and
 * reported on the alert stream. A webhook that keeps failing is switched off with a reason.
 */
export class WebhookDispatcher {
  private readonly inflight = new Set<Promise<unknown>>();
  /** One attempt at a time per delivery: a retry timer and a resend never race. */
  private readonly attempts = new Map<string, Promise<WebhookDeliveryRow>>();
  private readonly timers = new Map<string, () => void>();
  private closed = false;
  /** The shared queue the retries wait in, when instances share one; else they are timers here. */
  private jobs: JobQueue | null = null;
  private sweeper: NodeJS.Timeout | null = null;

  constructor(
    private readonly db: DB,
    private readonly fetcher: FeedFetcher,
    private readonly hub: EventHub,
    /** Secrets are stored sealed; each delivery opens its webhook's to sign with it. */
    readonly secrets: WebhookSecretBox,
    private readonly policy: RetryPolicy = DEFAULT_RETRY_POLICY,
    private readonly clock: Clock = systemClock,
  ) {}

  /** Queues an event for every active webhook of the user that wants it; does not wait. */
  emit(userId: string, eventType: WebhookEvent, data: unknown) {
    this.track(this.emitNow(userId, eventType, data));
  }

  /** A new subscription, from whichever path made it (discovery, the catalogue, an import). */
  subscriptionAdded(userId: string, subscription: { subscription_id: string; url?: string | null; title?: string | null }) {
    this.emit(userId, "subscription.added", subscription);
  }

  /** Waits for every emit and attempt under way (tests, shutdown). */
  async settle() {
    while (this.inflight.size) await Promise.all([...this.inflight]);
  }

  /**
   * On a queue instances share, retries wait there as jobs: any instance attempts a due one, once,
   * and one whose instance died while attempting it is queued again by a sweep of any other. On a
   * queue of this process alone they stay timers here, resumed from the database at each start.
   */
  async useQueue(jobs: JobQueue) {
    if (!jobs.shared) return;
    await jobs.work<{ deliveryId: string; attempts: number }>(RETRY_JOB, (d) => this.retryJob(d.deliveryId, d.attempts), {
      concurrency: 4,
      expireInSeconds: 60,
    });
    this.jobs = jobs;
    this.sweeper = setInterval(() => void this.track(this.sweep()), SWEEP_MS);
    this.sweeper.unref();
  }

  /** Cancels the waiting retries; they are picked up again by `resume` at the next start. */
  async close() {
    this.closed = true;
    if (this.sweeper) clearInterval(this.sweeper);
    for (const cancel of this.timers.values()) cancel();
    this.timers.clear();
    await this.settle();
  }

  /** Schedules the retries that were waiting when the service last stopped. */
  async resume() {
    const rows = await this.db
      .selectFrom("webhook_deliveries")
      .innerJoin("webhooks", "webhooks.id", "webhook_deliveries.webhook_id")
      .select(["webhook_deliveries.id", "webhook_deliveries.next_attempt_at", "webhook_deliveries.attempts"])
      .where("webhook_deliveries.status", "=", "pending")
      .where("webhook_deliveries.next_attempt_at", "is not", null)
      .where("webhooks.is_active", "=", 1)
      .execute();
    for (const r of rows) this.schedule(r.id, Date.parse(r.next_attempt_at!) - this.clock.now(), r.attempts);
  }

  /** Queues the retries that are due and waiting for no job (their job was lost, or held by a dead instance). */
  private async sweep() {
    const rows = await this.db
      .selectFrom("webhook_deliveries")
      .innerJoin("webhooks", "webhooks.id", "webhook_deliveries.webhook_id")
      .select(["webhook_deliveries.id", "webhook_deliveries.attempts"])
      .where("webhook_deliveries.status", "=", "pending")
      .where("webhook_deliveries.next_attempt_at", "<=", this.isoNow())
      .where("webhooks.is_active", "=", 1)
      .execute();
    for (const r of rows) this.schedule(r.id, 0, r.attempts);
  }

  /**
   * The queued retry of a delivery that had `attempts` attempts: made only if it is still the one
   * waiting (no attempt came between) and due, and taken by moving its time on by the hold in the
   * same statement, so of several copies of the job (a sweep's, another instance's) one makes it.
   */
  async retryJob(deliveryId: string, attempts: number) {
    const now = this.clock.now();
    const took = await this.db
      .updateTable("webhook_deliveries")
      .set({ next_attempt_at: new Date(now + RETRY_HOLD_MS).toISOString() })
      .where("id", "=", deliveryId)
      .where("attempts", "=", attempts)
      .where("status", "=", "pending")
      .where("next_attempt_at", "<=", new Date(now).toISOString())
      .executeTakeFirst();
    if (Number(took.numUpdatedRows) === 0) return;
    await this.attempt(deliveryId);
  }

  async record(hook: WebhookRow, eventType: string, data: unknown): Promise<WebhookDeliveryRow> {
    const now = this.isoNow();
    const eventId = `evt_${newId().replace(/-/g, "")}`;
    const row: WebhookDeliveryRow = {
      id: newId(),
      webhook_id: hook.id,
      event_id: eventId,
      event_type: eventType,
      payload: JSON.stringify({ type: eventType, timestamp: now, data }),
      status: "pending",
      attempts: 0,
      retry_step: 0,
      next_attempt_at: null,
      response_status: null,
      error: null,
      created_at: now,
      updated_at: now,
    };
    await this.db.insertInto("webhook_deliveries").values(row).execute();
    return row;
  }

  /**
   * Delivers now (a new delivery, or a resend that starts the retry schedule over) and answers the
   * delivery as it stands after this attempt.
   */
  async deliverNow(deliveryId: string, opts: { restart?: boolean } = {}): Promise<WebhookDeliveryRow | undefined> {
    this.cancel(deliveryId);
    if (opts.restart) await this.db.updateTable("webhook_deliveries").set({ retry_step: 0, status: "pending", next_attempt_at: null }).where("id", "=", deliveryId).execute();
    return this.attempt(deliveryId);
  }

  private track<T>(p: Promise<T>) {
    const guarded = p.catch((e) => logger.error({ err: e }, "webhook delivery failed"));
    this.inflight.add(guarded);
    void guarded.finally(() => this.inflight.delete(guarded));
  }

  private isoNow() {
    return new Date(this.clock.now()).toISOString();
  }

  private async emitNow(userId: string, eventType: string, data: unknown) {
    const hooks = await this.db.selectFrom("webhooks").selectAll().where("user_id", "=", userId).where("is_active", "=", 1).execute();
    for (const h of hooks) {
      if (!(JSON.parse(h.events) as string[]).includes(eventType)) continue;
      await this.attempt((await this.record(h, eventType, data)).id);
    }
  }

  /**
   * Drops the waiting retry timers of a webhook that is paused or about to be deleted, so they hold
   * nothing until then; `resume` schedules a resumed webhook's again from the database.
   */
  async endRetries(webhookId: string) {
    const waiting = await this.db.selectFrom("webhook_deliveries").select("id").where("webhook_id", "=", webhookId).where("status", "=", "pending").execute();
    for (const w of waiting) this.cancel(w.id);
  }

  private schedule(deliveryId: string, delayMs: number, attempts: number) {
    if (this.closed) return;
    if (this.jobs) {
      this.track(this.jobs.send(RETRY_JOB, { deliveryId, attempts }, { startAfterMs: Math.max(0, delayMs) }));
      return;
    }
    this.cancel(deliveryId);
    const cancel = this.clock.later(Math.max(0, delayMs), () => {
      this.timers.delete(deliveryId);
      this.track(this.attempt(deliveryId));
    });
    this.timers.set(deliveryId, cancel);
  }

  private cancel(deliveryId: string) {
    this.timers.get(deliveryId)?.();
    this.timers.delete(deliveryId);
  }

  private attempt(deliveryId: string): Promise<WebhookDeliveryRow | undefined> {
    const running = this.attempts.get(deliveryId);
    if (running) return running;
    const p = this.attemptOnce(deliveryId).finally(() => this.attempts.delete(deliveryId));
    this.attempts.set(deliveryId, p as Promise<WebhookDeliveryRow>);
    return p;
  }

  private async attemptOnce(deliveryId: string): Promise<WebhookDeliveryRow | undefined> {
    const delivery = await this.db.selectFrom("webhook_deliveries").selectAll().where("id", "=", deliveryId).executeTakeFirst();
    if (!delivery) return undefined;
    const hook = await this.db.selectFrom("webhooks").selectAll().where("id", "=", delivery.webhook_id).executeTakeFirst();
    // A webhook paused, switched off or deleted meanwhile gets no more attempts.
    if (!hook || hook.is_active !== 1) return delivery;

    const ts = Math.floor(this.clock.now() / 1000);
    const secret = this.secrets.open(hook.id, hook.secret);
    let status: number | null = null;
    let error: string | null = null;
    // Unsigned it would be worthless to the receiver: a secret that does not open (another key) fails the attempt.
    if (secret === null) error = "The webhook's secret cannot be read";
    else {
      try {
        status = await this.fetcher.post(hook.url, delivery.payload, {
          "content-type": "application/json",
          "webhook-id": delivery.event_id,
          "webhook-timestamp": String(ts),
          "webhook-signature": sign(secret, delivery.event_id, ts, delivery.payload),
        });
        if (status < 200 || status >= 300) error = `status ${status}`;
      } catch (e) {
        error = (e as Error).message;
      }
    }
    const ok = error === null;
    const failures = await this.countOutcome(hook.id, ok);
    const disable = failures >= this.policy.disableAfter;
    const delay = this.policy.retryDelaysMs[delivery.retry_step];
    const retry = !ok && !disable && delay !== undefined;
    const now = this.clock.now();
    const updated = {
      status: ok ? "success" : retry ? "pending" : "failed",
      attempts: delivery.attempts + 1,
      retry_step: retry ? delivery.retry_step + 1 : delivery.retry_step,
      next_attempt_at: retry ? new Date(now + delay).toISOString() : null,
      response_status: status,
      error,
      updated_at: new Date(now).toISOString(),
    };
    await this.db.updateTable("webhook_deliveries").set(updated).where("id", "=", delivery.id).execute();
    if (retry) this.schedule(delivery.id, delay, updated.attempts);
    this.hub.publish(hook.user_id, "webhook_delivery_update", { webhook_id: hook.id, delivery_id: delivery.id, status: updated.status });
    if (disable) await this.switchOff(hook);
    return { ...delivery, ...updated };
  }

  /**
   * Counts one attempt's outcome on its webhook and answers the failures in a row since. Counted
   * by the database: attempts of several deliveries finish at once, and each failure must count.
   */
  private async countOutcome(hookId: string, ok: boolean): Promise<number> {
    const row = await this.db
      .updateTable("webhooks")
      .set((eb) => ({ consecutive_failures: ok ? 0 : eb("consecutive_failures", "+", 1) }))
      .where("id", "=", hookId)
      .returning("consecutive_failures")
      .executeTakeFirst();
    return row?.consecutive_failures ?? 0;
  }

  /** Ends the retries of a webhook that was switched off: its waiting deliveries count as failed. */
  private async switchOff(hook: WebhookRow) {
    // Of several attempts that reach the limit at once, the first switches the webhook off.
    const switched = await this.db
      .updateTable("webhooks")
      .set({ is_active: 0, disabled_reason: DISABLED_REASON })
      .where("id", "=", hook.id)
      .where("is_active", "=", 1)
      .executeTakeFirst();
    if (Number(switched.numUpdatedRows) === 0) return;
    await this.endRetries(hook.id);
    await this.db
      .updateTable("webhook_deliveries")
      .set({ status: "failed", next_attempt_at: null, updated_at: this.isoNow() })
      .where("webhook_id", "=", hook.id)
      .where("status", "=", "pending")
      .execute();
    this.hub.publish(hook.user_id, "webhook_disabled", { webhook_id: hook.id });
  }
}
