import type { Services } from "../../lib/context.js";
import { notFound } from "../../lib/errors.js";
import { setItemsState } from "../../reading/item-state.js";
import { readerStories, storyItemIds } from "../../stories/read.js";

/** The briefing covers the stories that started in the last day. */
const BRIEFING_WINDOW_HOURS = 24;
/** Item ids per update when a story is marked read, so no statement carries too many parameters. */
const MARK_READ_BATCH = 500;

/** What each story endpoint does for the reader: answers the body the route sends. */
export function storyHandlers({ db }: Services) {
  return {
    list: async (userId: string, limit: number) => ({ data: await readerStories(db, userId, { limit }) }),

    async briefing(userId: string, limit: number) {
      const stories = await readerStories(db, userId, { limit, startedWithinHours: BRIEFING_WINDOW_HOURS });
      return { stories, window_hours: BRIEFING_WINDOW_HOURS };
    },

    /** Marks every article of the story that is the reader's as read. */
    async markRead(userId: string, key: string) {
      const ids = await storyItemIds(db, userId, key);
      if (ids.length === 0) throw notFound("Story");
      let updated = 0;
      for (let i = 0; i < ids.length; i += MARK_READ_BATCH) updated += await setItemsState(db, userId, ids.slice(i, i + MARK_READ_BATCH), { is_read: 1 });
      return { message: "Story marked as read", updated };
    },
  };
}
