import type { Services } from "../../services.js";
import { ApiError, notFound } from "../../lib/errors.js";
import { getJoinedItem } from "../../reading/items.js";
import { appendToQueue, clearQueue, isQueued, markPlayedNow, queuedItemIds, queueRows, removeFromQueue, setQueueOrder } from "../../reading/playback-queue.js";
import { isPlainArticle } from "../../reading/translate.js";

/**
 * What each queue endpoint does. Every change tells the user's other windows ("queue_updated")
 * and answers the whole queue as it now stands.
 */
export function playbackQueueHandlers({ db, hub, narrator }: Services) {
  async function entries(userId: string) {
    const rows = await queueRows(db, userId);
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

  async function changed(userId: string) {
    hub.publish(userId, "queue_updated", {});
    return { data: await entries(userId) };
  }

  async function take(userId: string, itemId: string) {
    if (!(await removeFromQueue(db, userId, itemId))) throw notFound("Queue entry");
  }

  return {
    list: async (userId: string) => ({ data: await entries(userId) }),

    async add(userId: string, itemId: string) {
      const item = await getJoinedItem(db, userId, itemId);
      if (!item) throw notFound("Item");
      // Something that can never play would stop the queue at it: an episode without audio, or a
      // post or video that has no narration.
      if (item.item_type === "episode" ? !item.audio_url : !isPlainArticle(item)) throw new ApiError(400, "NOT_PLAYABLE", "This item has no audio to play");
      if (await isQueued(db, userId, itemId)) throw new ApiError(409, "ALREADY_IN_QUEUE", "Already in queue");
      await appendToQueue(db, userId, itemId);
      return changed(userId);
    },

    async reorder(userId: string, itemIds: string[]) {
      const current = await queuedItemIds(db, userId);
      if (itemIds.length !== current.length || new Set(itemIds).size !== itemIds.length || !itemIds.every((id) => current.includes(id))) {
        throw new ApiError(400, "BAD_ORDER", "item_ids must list every queued item exactly once");
      }
      await setQueueOrder(db, userId, itemIds);
      return changed(userId);
    },

    async clear(userId: string) {
      await clearQueue(db, userId);
      return changed(userId);
    },

    async remove(userId: string, itemId: string) {
      await take(userId, itemId);
      return changed(userId);
    },

    // Playing from the queue takes the entry out of it.
    async play(userId: string, itemId: string) {
      await take(userId, itemId);
      await markPlayedNow(db, userId, itemId);
      return changed(userId);
    },
  };
}
