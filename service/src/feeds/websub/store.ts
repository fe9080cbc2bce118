import { randomBytes } from "node:crypto";
import type { DB } from "../../db/database.js";
import type { ExpressionBuilder } from "kysely";
import type { Tables, WebsubSubscriptionRow } from "../../db/schema.js";
import { isPostgres } from "../../db/dialect.js";
import type { AnnouncedHub } from "./announce.js";

/** The queries of the hub subscriptions, one row per feed that announced a hub. */

/** An id no one can guess: the callback address is the hub's only credential besides the secret. */
export const newCallbackId = () => randomBytes(24).toString("base64url");

/** States in which the hub's lease, while it runs, means the feed is pushed. */
export const HOLDING = ["active", "subscribing"] as const;

/**
 * Keeps the hub a fetched feed announced. A new hub or topic starts over: a fresh callback address
 * (whatever the old hub still sends there is refused) and a subscription due at once.
 */
export async function recordHub(db: DB, feedId: string, announced: AnnouncedHub, now: string): Promise<void> {
  const known = await db.selectFrom("websub_subscriptions").select(["hub", "topic"]).where("feed_id", "=", feedId).executeTakeFirst();
  if (known && known.hub === announced.hub && known.topic === announced.topic) return;
  const fresh = {
    hub: announced.hub,
    topic: announced.topic,
    callback_id: newCallbackId(),
    secret: null,
    state: "idle",
    lease_ends_at: null,
    next_action_at: now,
    claimed_until: null,
    reason: null,
    updated_at: now,
  };
  if (known) await db.updateTable("websub_subscriptions").set(fresh).where("feed_id", "=", feedId).execute();
  else await db.insertInto("websub_subscriptions").values({ feed_id: feedId, ...fresh }).onConflict((oc) => oc.column("feed_id").doNothing()).execute();
}

export const findByCallback = (db: DB, callbackId: string) =>
  db.selectFrom("websub_subscriptions").selectAll().where("callback_id", "=", callbackId).executeTakeFirst() as Promise<WebsubSubscriptionRow | undefined>;

export const findByFeed = (db: DB, feedId: string) =>
  db.selectFrom("websub_subscriptions").selectAll().where("feed_id", "=", feedId).executeTakeFirst() as Promise<WebsubSubscriptionRow | undefined>;

/** Whether the hub pushes the feed now: a lease that runs, on a subscription this service holds. */
export async function leaseRuns(db: DB, feedId: string, now: string): Promise<boolean> {
  const row = await db
    .selectFrom("websub_subscriptions")
    .select("feed_id")
    .where("feed_id", "=", feedId)
    .where("state", "in", [...HOLDING])
    .where("lease_ends_at", ">", now)
    .executeTakeFirst();
  return row !== undefined;
}

/**
 * Claims the subscriptions whose next request is due, or whose feed no reader follows any more,
 * for `holdMs`. Rows another instance is claiming are skipped and the claim is checked again on
 * the row itself, so each request is made by one instance, once.
 */
export async function claimDue(db: DB, now: number, holdMs: number, limit = 100): Promise<WebsubSubscriptionRow[]> {
  const nowIso = new Date(now).toISOString();
  const unfollowed = db.selectFrom("subscriptions").select("feed_id");
  const due = (eb: ExpressionBuilder<Tables, "websub_subscriptions">) =>
    eb.and([
      eb.or([eb("claimed_until", "is", null), eb("claimed_until", "<=", nowIso)]),
      eb.or([eb("next_action_at", "<=", nowIso), eb.and([eb("state", "!=", "unsubscribing"), eb("feed_id", "not in", unfollowed)])]),
    ]);
  const candidates = db
    .selectFrom("websub_subscriptions")
    .select("feed_id")
    .where(due)
    .orderBy("next_action_at")
    .limit(limit)
    .$if(isPostgres(db), (q) => q.forUpdate().skipLocked());
  return (await db
    .updateTable("websub_subscriptions")
    .set({ claimed_until: new Date(now + holdMs).toISOString() })
    .where("feed_id", "in", candidates)
    .where(due)
    .returningAll()
    .execute()) as WebsubSubscriptionRow[];
}

/** Changes a subscription as long as it still has the callback address it had when read. */
export async function updateSubscription(db: DB, row: Pick<WebsubSubscriptionRow, "feed_id" | "callback_id">, set: Partial<WebsubSubscriptionRow>, onlyIn?: string[]) {
  const result = await db
    .updateTable("websub_subscriptions")
    .set(set)
    .where("feed_id", "=", row.feed_id)
    .where("callback_id", "=", row.callback_id)
    .$if(onlyIn !== undefined, (q) => q.where("state", "in", onlyIn!))
    .executeTakeFirst();
  return Number(result.numUpdatedRows) > 0;
}

export async function removeSubscription(db: DB, row: Pick<WebsubSubscriptionRow, "feed_id" | "callback_id">) {
  await db.deleteFrom("websub_subscriptions").where("feed_id", "=", row.feed_id).where("callback_id", "=", row.callback_id).execute();
}

export async function isFollowed(db: DB, feedId: string): Promise<boolean> {
  return (await db.selectFrom("subscriptions").select("id").where("feed_id", "=", feedId).limit(1).executeTakeFirst()) !== undefined;
}

/**
 * Ends the leases that ran out without a renewal. An active subscription becomes idle and is due
 * to be asked for again; the feeds are answered, so that polling them can resume at once.
 */
export async function lapseLeases(db: DB, now: string): Promise<string[]> {
  const lapsed = await db
    .updateTable("websub_subscriptions")
    .set({ lease_ends_at: null, state: "idle", next_action_at: now, updated_at: now })
    .where("state", "=", "active")
    .where("lease_ends_at", "<=", now)
    .returning("feed_id")
    .execute();
  const renewing = await db
    .updateTable("websub_subscriptions")
    .set({ lease_ends_at: null, updated_at: now })
    .where("state", "!=", "active")
    .where("lease_ends_at", "<=", now)
    .returning("feed_id")
    .execute();
  return [...lapsed, ...renewing].map((r) => r.feed_id);
}

/** Makes the feeds due for polling now (they were checked rarely while pushed). */
export async function pollSoon(db: DB, feedIds: string[], now: string) {
  if (feedIds.length === 0) return;
  await db.updateTable("feeds").set({ next_check_at: now }).where("id", "in", feedIds).where("next_check_at", ">", now).execute();
}
