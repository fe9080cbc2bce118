// Reading and writing a user's webhooks and their delivery log.
import { sql } from "kysely";
import type { DB } from "../db/database.js";
import { isPostgres } from "../db/dialect.js";
import type { WebhookRow } from "../db/schema.js";

/** Webhooks one user may have: far more than anyone wires up, few enough that their retries stay cheap. */
export const WEBHOOKS_PER_USER = 25;

export const findWebhook = (db: DB, userId: string, id: string) =>
  db.selectFrom("webhooks").selectAll().where("user_id", "=", userId).where("id", "=", id).executeTakeFirst();

export const listWebhooks = (db: DB, userId: string) =>
  db.selectFrom("webhooks").selectAll().where("user_id", "=", userId).orderBy("created_at", "desc").execute();

/**
 * Stores a new webhook unless its user already has `limit` of them; answers whether it did. One
 * user's creations take turns (SQLite runs one transaction at a time; on PostgreSQL a lock per
 * user), so a burst of requests cannot all see room for one more.
 */
export async function insertWebhookWithin(db: DB, row: WebhookRow, limit: number): Promise<boolean> {
  return db.transaction().execute(async (tx) => {
    if (isPostgres(tx)) await sql`select pg_advisory_xact_lock(hashtext(${`webhooks:${row.user_id}`}))`.execute(tx);
    const { count } = await tx
      .selectFrom("webhooks")
      .select((eb) => eb.fn.countAll<number>().as("count"))
      .where("user_id", "=", row.user_id)
      .executeTakeFirstOrThrow();
    if (Number(count) >= limit) return false;
    await tx.insertInto("webhooks").values(row).execute();
    return true;
  });
}

export async function updateWebhook(db: DB, id: string, set: Partial<WebhookRow>) {
  await db.updateTable("webhooks").set(set).where("id", "=", id).execute();
}

export async function deleteWebhook(db: DB, id: string) {
  await db.deleteFrom("webhooks").where("id", "=", id).execute();
}

/** The status of every delivery of a webhook, for its statistics. */
export const deliveryStatuses = (db: DB, webhookId: string) =>
  db.selectFrom("webhook_deliveries").select("status").where("webhook_id", "=", webhookId).execute();

export interface DeliveryFilter {
  limit: number;
  status?: string;
  event_type?: string;
}

/** A webhook's deliveries, newest first. */
export function listDeliveries(db: DB, webhookId: string, filter: DeliveryFilter) {
  let sel = db.selectFrom("webhook_deliveries").selectAll().where("webhook_id", "=", webhookId);
  if (filter.status) sel = sel.where("status", "=", filter.status);
  if (filter.event_type) sel = sel.where("event_type", "=", filter.event_type);
  return sel.orderBy("created_at", "desc").orderBy("id", "desc").limit(filter.limit).execute();
}

export const findDelivery = (db: DB, webhookId: string, deliveryId: string) =>
  db.selectFrom("webhook_deliveries").selectAll().where("webhook_id", "=", webhookId).where("id", "=", deliveryId).executeTakeFirst();
