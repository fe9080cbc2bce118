import type { Services } from "../../services.js";
import { notFound } from "../../lib/errors.js";
import { setItemsState } from "../../reading/item-state.js";
import { keptAnswers } from "../../stories/kept-answers.js";
import { readerStoriesUntil, storiesJson, storyItemIds } from "../../stories/read.js";

/** The briefing covers the stories that started in the last day. */
const BRIEFING_WINDOW_HOURS = 24;
/** Item ids per update when a story is marked read, so no statement carries too many parameters. */
const MARK_READ_BATCH = 500;

/** What each story endpoint does for the reader; the lists answer their bodies as JSON text. */
export function storyHandlers({ db }: Services) {
  const answer = keptAnswers(db);
  return {
    list: (userId: string, limit: number) =>
      answer(userId, `list ${limit}`, async () => {
        const { stories, validUntil } = await readerStoriesUntil(db, userId, { limit });
        return { body: `{"data":${storiesJson(stories)}}`, validUntil };
      }),

    briefing: (userId: string, limit: number) =>
      answer(userId, `briefing ${limit}`, async () => {
        const { stories, validUntil } = await readerStoriesUntil(db, userId, { limit, startedWithinHours: BRIEFING_WINDOW_HOURS });
        return { body: `{"stories":${storiesJson(stories)},"window_hours":${BRIEFING_WINDOW_HOURS}}`, validUntil };
      }),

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
