import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv, Services } from "../../lib/context.js";
import { ApiError, notFound } from "../../lib/errors.js";
import { jsonBody, nowIso } from "../../lib/validate.js";
import { getJoinedItem } from "../../reading/items.js";
import { isPlainArticle } from "../../reading/translate.js";

/** The "Up Next" queue: items in the user's chosen order, with what the player needs to start one. */
export function playbackQueueRoutes({ db, hub, narrator }: Services) {
  const app = new Hono<AppEnv>();

  async function entries(userId: string) {
    const rows = await db
      .selectFrom("playback_queue as q")
      .innerJoin("items as i", "i.id", "q.item_id")
      .innerJoin("user_items as ui", (j) => j.onRef("ui.item_id", "=", "q.item_id").onRef("ui.user_id", "=", "q.user_id"))
      .leftJoin("subscriptions as s", (j) => j.onRef("s.feed_id", "=", "i.feed_id").onRef("s.user_id", "=", "q.user_id"))
      .innerJoin("feeds as f", "f.id", "i.feed_id")
      .select([
        "q.item_id",
        "q.position",
        "q.added_at",
        "i.item_type",
        "i.title",
        "i.audio_url",
        "i.artwork_url",
        "i.media_url",
        "i.media_mime",
        "i.duration_seconds",
        "ui.playback_position",
        "ui.is_read",
        "ui.prefers_full_content",
        "s.id as subscription_id",
        "s.title as custom_title",
        "f.title as feed_title",
        "f.avatar_url",
      ])
      .where("q.user_id", "=", userId)
      .orderBy("q.position")
      .execute();
    return Promise.all(
      rows.map(async (r) => {
        // An article plays as its narration, of the text the reader shows; it has audio once that is made.
        const narration = r.item_type === "article" ? await narrator.stored(r.item_id, null, r.prefers_full_content === 1 ? "full_content" : "content") : null;
        return {
          item_id: r.item_id,
          position: r.position,
          added_at: r.added_at,
          item_type: r.item_type,
          title: r.title,
          audio_url: narration ? narration.url : r.audio_url,
          artwork_url: r.artwork_url ?? r.media_url ?? r.avatar_url,
          media_mime: narration ? null : r.media_mime,
          duration_seconds: narration ? narration.duration_seconds : r.duration_seconds,
          playback_position: r.playback_position ?? 0,
          is_played: r.is_read === 1,
          subscription_id: r.subscription_id,
          subscription_title: r.custom_title ?? r.feed_title,
          tts_surface: narration?.surface ?? null,
          tts_status: narration ? (narration.status === "not_requested" ? null : narration.status) : null,
        };
      }),
    );
  }

  async function answer(c: { json: (b: unknown) => Response }, userId: string, changed: boolean) {
    if (changed) hub.publish(userId, "queue_updated", {});
    return c.json({ data: await entries(userId) });
  }

  app.get("/", async (c) => c.json({ data: await entries(c.get("userId")) }));

  app.post("/", async (c) => {
    const userId = c.get("userId");
    const { item_id } = await jsonBody(c, z.object({ item_id: z.string().min(1).max(200) }));
    const item = await getJoinedItem(db, userId, item_id);
    if (!item) throw notFound("Item");
    // Something that can never play would stop the queue at it: an episode without audio, or a
    // post or video that has no narration.
    if (item.item_type === "episode" ? !item.audio_url : !isPlainArticle(item)) throw new ApiError(400, "NOT_PLAYABLE", "This item has no audio to play");
    const exists = await db.selectFrom("playback_queue").select("item_id").where("user_id", "=", userId).where("item_id", "=", item_id).executeTakeFirst();
    if (exists) throw new ApiError(409, "ALREADY_IN_QUEUE", "Already in queue");
    const last = await db.selectFrom("playback_queue").select("position").where("user_id", "=", userId).orderBy("position", "desc").executeTakeFirst();
    await db.insertInto("playback_queue").values({ user_id: userId, item_id, position: (last?.position ?? -1) + 1, added_at: nowIso() }).execute();
    return answer(c, userId, true);
  });

  app.patch("/", async (c) => {
    const userId = c.get("userId");
    const { item_ids } = await jsonBody(c, z.object({ item_ids: z.array(z.string().max(200)).max(1000) }));
    const current = (await db.selectFrom("playback_queue").select("item_id").where("user_id", "=", userId).execute()).map((r) => r.item_id);
    if (item_ids.length !== current.length || new Set(item_ids).size !== item_ids.length || !item_ids.every((id) => current.includes(id))) {
      throw new ApiError(400, "BAD_ORDER", "item_ids must list every queued item exactly once");
    }
    await db.transaction().execute(async (tx) => {
      for (const [i, id] of item_ids.entries()) {
        await tx.updateTable("playback_queue").set({ position: i }).where("user_id", "=", userId).where("item_id", "=", id).execute();
      }
    });
    return answer(c, userId, true);
  });

  app.delete("/", async (c) => {
    const userId = c.get("userId");
    await db.deleteFrom("playback_queue").where("user_id", "=", userId).execute();
    return answer(c, userId, true);
  });

  app.delete("/:itemId", async (c) => {
    const userId = c.get("userId");
    const res = await db.deleteFrom("playback_queue").where("user_id", "=", userId).where("item_id", "=", c.req.param("itemId")).executeTakeFirst();
    if (Number(res.numDeletedRows) === 0) throw notFound("Queue entry");
    return answer(c, userId, true);
  });

  // Playing from the queue takes the entry out of it.
  app.post("/:itemId/play", async (c) => {
    const userId = c.get("userId");
    const itemId = c.req.param("itemId");
    const res = await db.deleteFrom("playback_queue").where("user_id", "=", userId).where("item_id", "=", itemId).executeTakeFirst();
    if (Number(res.numDeletedRows) === 0) throw notFound("Queue entry");
    await db.updateTable("user_items").set({ last_played_at: nowIso() }).where("user_id", "=", userId).where("item_id", "=", itemId).execute();
    return answer(c, userId, true);
  });

  return app;
}
