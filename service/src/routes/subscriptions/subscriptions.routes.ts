import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv, Services } from "../../lib/context.js";
import { ApiError, notFound } from "../../lib/errors.js";
import { idList, jsonBody, limitParam, offsetParam, queryBool, queryOf } from "../../lib/validate.js";
import { unsubscribe } from "../../feeds/library.js";
import { createNewsletter } from "../../feeds/newsletters.js";
import { assertFolder } from "../../folders/tree.js";
import { getSubscription, listSubscriptions } from "../../reading/records.js";
import { subscriptionTable } from "../../subscriptions/table.js";


const SPEEDS = [0.5, 0.75, 1, 1.25, 1.5, 1.75, 2];

const fields = {
  // null moves a subscription out of its folder; an empty id is a mistake, not "no folder".
  folder_id: z.string().min(1).max(200).nullable().optional(),
  is_active: z.boolean().optional(),
  is_pinned: z.boolean().optional(),
  notify_on_new: z.boolean().optional(),
};

const SubscriptionPatch = z
  .object({
    ...fields,
    title: z.string().trim().min(1).max(200).optional(),
    playback_speed: z
      .number()
      .refine((v) => SPEEDS.includes(v), "unsupported speed")
      .nullable()
      .optional(),
  })
  .strict();

const BulkPatch = z.object({ subscription_ids: idList.pipe(z.array(z.string()).min(1)), ...fields }).strict();
const BulkDelete = z.object({ subscription_ids: idList.pipe(z.array(z.string()).min(1)) });

const ListParams = z.object({
  all: queryBool.optional(),
  limit: limitParam(50, 1000),
  offset: offsetParam,
  source_type: z.enum(["feed", "podcast", "newsletter", "web", "social"]).optional(),
});

function toColumns(p: { folder_id?: string | null; is_active?: boolean; is_pinned?: boolean; notify_on_new?: boolean }) {
  const set: Record<string, unknown> = {};
  if (p.folder_id !== undefined) set.folder_id = p.folder_id;
  if (p.is_active !== undefined) set.is_active = p.is_active ? 1 : 0;
  if (p.is_pinned !== undefined) set.is_pinned = p.is_pinned ? 1 : 0;
  if (p.notify_on_new !== undefined) set.notify_on_new = p.notify_on_new ? 1 : 0;
  return set;
}

export function subscriptionRoutes({ db, webhooks }: Services) {
  const app = new Hono<AppEnv>();

  app.get("/", async (c) => {
    const q = queryOf(c, ListParams);
    return c.json(await subscriptionTable(db, c.get("userId"), { sourceType: q.source_type, limit: q.limit, offset: q.offset }));
  });

  app.get("/check", async (c) => {
    const subs = await listSubscriptions(db, c.get("userId"));
    return c.json({
      feed: subs.some((s) => s.source_type !== "podcast"),
      podcast: subs.some((s) => s.source_type === "podcast"),
    });
  });

  app.post("/newsletters", async (c) => {
    const body = await jsonBody(c, z.object({ title: z.string().trim().min(1).max(200), folder_id: fields.folder_id }));
    const userId = c.get("userId");
    await assertFolder(db, userId, body.folder_id);
    const subscriptionId = await createNewsletter(db, userId, body.title, body.folder_id ?? null);
    return c.json(await getSubscription(db, userId, subscriptionId), 201);
  });

  app.patch("/", async (c) => {
    const { subscription_ids, ...rest } = await jsonBody(c, BulkPatch);
    const userId = c.get("userId");
    await assertFolder(db, userId, rest.folder_id);
    const set = toColumns(rest);
    if (Object.keys(set).length === 0) throw new ApiError(400, "BAD_REQUEST", "Nothing to change");
    const res = await db
      .updateTable("subscriptions")
      .set(set)
      .where("user_id", "=", userId)
      .where("id", "in", subscription_ids)
      .executeTakeFirst();
    const n = Number(res.numUpdatedRows);
    return c.json({ message: `${n} subscription${n === 1 ? "" : "s"} updated`, updated: n });
  });

  app.delete("/", async (c) => {
    const { subscription_ids } = await jsonBody(c, BulkDelete);
    const userId = c.get("userId");
    // The answer names what was removed: "2 newsletters" from the newsletters table, not "2 feeds".
    const kinds = await db
      .selectFrom("subscriptions as s")
      .innerJoin("feeds as f", "f.id", "s.feed_id")
      .select("f.source_type")
      .where("s.user_id", "=", userId)
      .where("s.id", "in", subscription_ids)
      .execute();
    const n = await unsubscribe(db, userId, subscription_ids);
    if (n) webhooks.emit(userId, "subscription.removed", { subscription_ids });
    return c.json({ message: `Unsubscribed from ${n} ${unsubscribedNoun(kinds.map((k) => k.source_type), n)}`, deleted: n });
  });

  app.get("/:id", async (c) => {
    const sub = await getSubscription(db, c.get("userId"), c.req.param("id"));
    if (!sub) throw notFound("Subscription");
    return c.json(sub);
  });

  app.patch("/:id", async (c) => {
    const userId = c.get("userId");
    const id = c.req.param("id");
    const patch = await jsonBody(c, SubscriptionPatch);
    if (!(await getSubscription(db, userId, id))) throw notFound("Subscription");
    await assertFolder(db, userId, patch.folder_id);
    const set = toColumns(patch);
    if (patch.title !== undefined) set.title = patch.title;
    if (patch.playback_speed !== undefined) set.playback_speed = patch.playback_speed;
    if (Object.keys(set).length) {
      await db.updateTable("subscriptions").set(set).where("user_id", "=", userId).where("id", "=", id).execute();
    }
    return c.json(await getSubscription(db, userId, id));
  });

  app.delete("/:id", async (c) => {
    const n = await unsubscribe(db, c.get("userId"), [c.req.param("id")]);
    if (n === 0) throw notFound("Subscription");
    webhooks.emit(c.get("userId"), "subscription.removed", { subscription_ids: [c.req.param("id")] });
    return c.json({ message: "Unsubscribed" });
  });

  return app;
}

/** "feed", "podcast" or "newsletter" when all removed subscriptions are of that kind, else "subscription"; plural unless one. */
export function unsubscribedNoun(sourceTypes: string[], count: number): string {
  const kinds = new Set(sourceTypes.map((t) => (t === "podcast" || t === "newsletter" ? t : "feed")));
  const noun = kinds.size === 1 ? [...kinds][0] : kinds.size === 0 ? "feed" : "subscription";
  return count === 1 ? noun : `${noun}s`;
}
