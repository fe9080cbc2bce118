import type { ItemDetailRecord } from "../../../../contract/item-record.js";
import { isPublicFeed, publicFeedIds } from "../../catalog/public-feeds.js";
import { languageTag } from "../../text/text.js";
import type { Services } from "../../services.js";
import { ApiError, notFound } from "../../lib/errors.js";
import { nowIso } from "../../lib/validate.js";
import { loadFullContent } from "../../reading/full-content.js";
import { changeItem, setItemsState, type ItemStateColumns } from "../../reading/item-state.js";
import {
  type ItemFilter,
  type ListQuery,
  getGlobalItem,
  getJoinedItem,
  listItems,
  listItemsWithGlobal,
  setReadWhere,
} from "../../reading/items.js";
import { toItemRecords } from "../../reading/item-record.js";
import { recordProgress, type ProgressReport } from "../../reading/playback.js";
import { readPreferences } from "../../reading/preferences.js";
import { similarItems } from "../../stories/similar.js";
import { suggestTags } from "../../reading/suggest-tags.js";
import { storedTranslation } from "../../reading/translate.js";
import { plural } from "../../lib/plural.js";

export type BulkItemAction = "mark_read" | "mark_unread" | "save" | "unsave";

export interface ItemPatch {
  is_read?: boolean;
  is_saved?: boolean;
  notes?: string | null;
  tag_ids?: string[];
  prefers_full_content?: boolean;
}

const MAX_NOTE_CHARS = 800;
const NOTES_TOO_LONG = "Notes must be 800 characters or less";

/** What each item endpoint does, given its checked input: answers the body the route sends. */
export function itemHandlers({ db, settings, webhooks, fetcher, workers, translations, narrator, readLater }: Services) {
  const articlePages = { db, fetcher, workers };
  async function joined(userId: string, id: string) {
    const row = await getJoinedItem(db, userId, id);
    if (!row) throw notFound("Item");
    return row;
  }

  async function translationTarget(userId: string, asked: string | undefined) {
    const target = asked?.trim() || (await readPreferences(db, userId)).resolved_language;
    if (!languageTag(target)) throw new ApiError(400, "BAD_LANGUAGE", "Unknown target language");
    return target;
  }

  /** The item, and which of its texts the reader shows: the feed's or the full content. */
  async function readerBasis(userId: string, id: string) {
    const row = await joined(userId, id);
    return { row, basis: row.prefers_full_content === 1 ? ("full_content" as const) : ("content" as const) };
  }

  /** The text the reader shows: the feed's, or the full content (fetched now if not stored yet). */
  async function readerText(userId: string, id: string) {
    const { row, basis } = await readerBasis(userId, id);
    const body = basis === "full_content" ? (await loadFullContent(articlePages, row)).content : row.content;
    return { row, basis, body };
  }

  return {
    async list(userId: string, query: ListQuery) {
      if (query.include_global && query.q?.trim()) {
        const g = await listItemsWithGlobal(db, userId, query, await publicFeedIds(db, settings.publicOrigin));
        const data = await toItemRecords(db, userId, g.rows, { content: query.include_content, global: g.global });
        return { data, pagination: g.pagination };
      }
      const { rows, pagination } = await listItems(db, userId, query);
      const data = await toItemRecords(db, userId, rows, { content: query.include_content });
      return { data, pagination };
    },

    async bulkAction(userId: string, action: BulkItemAction, itemIds: string[]) {
      const set: ItemStateColumns =
        action === "mark_read" || action === "mark_unread"
          ? { is_read: action === "mark_read" ? 1 : 0 }
          : { is_saved: action === "save" ? 1 : 0, saved_at: action === "save" ? nowIso() : null };
      const n = await setItemsState(db, userId, itemIds, set);
      return { message: `${plural(n, "item")} updated`, updated: n };
    },

    async markAll(userId: string, filter: ItemFilter, isRead: boolean) {
      const n = await setReadWhere(db, userId, filter, isRead);
      return { message: `Marked ${plural(n, "item")} as ${isRead ? "read" : "unread"}`, updated: n };
    },

    async open(userId: string, id: string, markRead: boolean) {
      let row = await getJoinedItem(db, userId, id);
      if (!row) {
        // Found by a search beyond the library: shown, but there is no state of ours to change.
        const global = await getGlobalItem(db, id, (feedId) => isPublicFeed(db, settings.publicOrigin, feedId));
        if (!global) throw notFound("Item");
        const [rec] = await toItemRecords(db, userId, [global], { content: true, global: new Set([id]) });
        return rec;
      }
      // Opening an item is reading it: the pages send no separate request for that.
      if (row.is_read === 0 && markRead) {
        await setItemsState(db, userId, [id], { is_read: 1 });
        row = { ...row, is_read: 1 };
      }
      // An item read in full whose page is not stored yet: fetch it now, or say why the feed's text shows.
      let fullContentError: string | null = null;
      if (row.prefers_full_content === 1) {
        fullContentError = await loadFullContent(articlePages, row).then(
          () => null,
          (err: unknown) => (err instanceof ApiError ? err.detail : "Could not load the full article"),
        );
      }
      const [rec] = await toItemRecords(db, userId, [row], { content: true });
      const detail: ItemDetailRecord = {
        ...rec,
        content: rec.content ?? null,
        suggested_tags: await suggestTags(db, userId, row),
        ...(fullContentError ? { full_content_error: fullContentError } : {}),
      };
      return detail;
    },

    async change(userId: string, id: string, patch: ItemPatch) {
      // Counted in characters as people see them, not in UTF-16 units.
      if (patch.notes && [...patch.notes].length > MAX_NOTE_CHARS) throw new ApiError(400, "NOTES_TOO_LONG", NOTES_TOO_LONG);
      const row = await joined(userId, id);
      // Switching to the full content succeeds only once the page's text is here; a page that
      // cannot be had refuses the switch rather than claiming it.
      if (patch.prefers_full_content === true) await loadFullContent(articlePages, row);
      const set: ItemStateColumns = {};
      if (patch.is_read !== undefined) set.is_read = patch.is_read ? 1 : 0;
      if (patch.is_saved !== undefined) {
        set.is_saved = patch.is_saved ? 1 : 0;
        set.saved_at = patch.is_saved ? (row.saved_at ?? nowIso()) : null;
      }
      if (patch.notes !== undefined) set.notes = patch.notes?.trim() ? patch.notes : null;
      if (patch.prefers_full_content !== undefined) set.prefers_full_content = patch.prefers_full_content ? 1 : 0;
      await changeItem(db, userId, id, set, patch.tag_ids);
      const [rec] = await toItemRecords(db, userId, [await joined(userId, id)], { content: true });
      if (patch.is_saved !== undefined && patch.is_saved !== (row.is_saved === 1)) {
        webhooks.emit(userId, patch.is_saved ? "article.starred" : "article.unstarred", { item_id: id, title: row.title, url: row.canonical_url });
      }
      return rec;
    },

    async translate(userId: string, id: string, asked: string | undefined) {
      const target = await translationTarget(userId, asked);
      const { row, basis, body } = await readerText(userId, id);
      return translations.translate(userId, row, { body, basis }, target);
    },

    async translation(userId: string, id: string, asked: string | undefined) {
      const target = await translationTarget(userId, asked);
      const { row, basis } = await readerBasis(userId, id);
      return storedTranslation(db, row.id, target, basis);
    },

    async narrate(userId: string, id: string, target: string | null) {
      const { row, basis, body } = await readerText(userId, id);
      return narrator.narrate(userId, row, { body, surface: basis }, target);
    },

    async narration(userId: string, id: string, target: string | null) {
      const { row, basis } = await readerBasis(userId, id);
      return narrator.stored(row.id, target, basis);
    },

    sendToReadLater: (userId: string, id: string, service: string | undefined) => readLater.send(userId, id, service),

    async similar(userId: string, id: string, limit: number) {
      const rows = await similarItems(db, userId, await joined(userId, id), limit);
      return { data: await toItemRecords(db, userId, rows), pagination: { has_more: false, next_cursor: null, total: rows.length } };
    },

    async readSimilar(userId: string, id: string) {
      const ids = (await similarItems(db, userId, await joined(userId, id), 10)).map((r) => r.id);
      if (ids.length === 0) return { message: "Nothing to mark", updated: 0 };
      const n = await setItemsState(db, userId, ids, { is_read: 1 });
      return { message: `Marked ${plural(n, "similar article")} as read`, updated: n };
    },

    async progress(userId: string, id: string, report: ProgressReport) {
      return recordProgress(db, userId, await joined(userId, id), report);
    },
  };
}
