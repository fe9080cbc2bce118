import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv, Services } from "../../lib/context.js";
import { ApiError, notFound } from "../../lib/errors.js";
import { idList, jsonBody, nowIso, queryOf } from "../../lib/validate.js";
import {
  type ItemFilter,
  ListQuery,
  filterFields,
  filterFrom,
  getGlobalItem,
  getJoinedItem,
  listItems,
  listItemsWithGlobal,
  setReadWhere,
  toItemRecords,
} from "../../reading/items.js";
import { languageTag } from "../../feeds/text.js";
import { loadFullContent } from "../../reading/full-content.js";
import { recordProgress } from "../../reading/playback.js";
import { readPreferences } from "../../reading/preferences.js";
import { similarItems } from "../../reading/stories.js";
import { suggestTags } from "../../reading/suggest-tags.js";
import { storedTranslation, translateItem } from "../../reading/translate.js";

const BulkAction = z.object({
  action: z.enum(["mark_read", "mark_unread", "save", "unsave"]),
  item_ids: idList.pipe(z.array(z.string()).min(1)),
});

const MarkAll = z.object({
  is_read: z.boolean(),
  ...filterFields,
  is_read_filter: z
    .union([z.boolean(), z.enum(["read", "unread", "all"])])
    .transform((v) => (v === "all" ? undefined : v === true || v === "read"))
    .optional(),
});

const MAX_NOTE_CHARS = 800;
const NOTES_TOO_LONG = "Notes must be 800 characters or less";

const ItemPatch = z
  .object({
    is_read: z.boolean().optional(),
    is_saved: z.boolean().optional(),
    notes: z.string().nullable().optional(),
    tag_ids: z.array(z.string().max(200)).max(100).optional(),
    prefers_full_content: z.boolean().optional(),
  })
  .strict();

const Progress = z.object({
  position_seconds: z.number().min(0).max(1e7),
  duration_seconds: z.number().min(0).max(1e7).optional(),
  client_timestamp: z.string().max(40).optional(),
});

export function itemRoutes({ db, webhooks, fetcher, translator, narrator, readLater }: Services) {
  const app = new Hono<AppEnv>();

  app.get("/", async (c) => {
    const query = queryOf(c, ListQuery);
    const userId = c.get("userId");
    if (query.include_global && query.q?.trim()) {
      const g = await listItemsWithGlobal(db, userId, query);
      const data = await toItemRecords(db, userId, g.rows, { content: query.include_content, global: g.global });
      return c.json({ data, pagination: g.pagination });
    }
    const { rows, pagination } = await listItems(db, userId, query);
    const data = await toItemRecords(db, userId, rows, { content: query.include_content });
    return c.json({ data, pagination });
  });

  app.patch("/", async (c) => {
    const { action, item_ids } = await jsonBody(c, BulkAction);
    const userId = c.get("userId");
    const set =
      action === "mark_read" || action === "mark_unread"
        ? { is_read: action === "mark_read" ? 1 : 0 }
        : { is_saved: action === "save" ? 1 : 0, saved_at: action === "save" ? nowIso() : null };
    const res = await db
      .updateTable("user_items")
      .set(set)
      .where("user_id", "=", userId)
      .where("item_id", "in", item_ids)
      .executeTakeFirst();
    const n = Number(res.numUpdatedRows);
    return c.json({ message: `${n} item${n === 1 ? "" : "s"} updated`, updated: n });
  });

  app.put("/", async (c) => {
    const body = await jsonBody(c, MarkAll);
    const userId = c.get("userId");
    const filter: ItemFilter = filterFrom({ ...body, is_read: body.is_read_filter });
    const n = await setReadWhere(db, userId, filter, body.is_read);
    return c.json({ message: `Marked ${n} item${n === 1 ? "" : "s"} as ${body.is_read ? "read" : "unread"}`, updated: n });
  });

  app.get("/:id", async (c) => {
    const userId = c.get("userId");
    const id = c.req.param("id");
    let row = await getJoinedItem(db, userId, id);
    if (!row) {
      // Found by a search beyond the library: shown, but there is no state of ours to change.
      const global = await getGlobalItem(db, id);
      if (!global) throw notFound("Item");
      const [rec] = await toItemRecords(db, userId, [global], { content: true, global: new Set([id]) });
      return c.json(rec);
    }
    // Opening an item is reading it: the pages send no separate request for that.
    if (row.is_read === 0 && c.req.query("mark_read") !== "false") {
      await db.updateTable("user_items").set({ is_read: 1 }).where("user_id", "=", userId).where("item_id", "=", id).execute();
      row = { ...row, is_read: 1 };
    }
    // An item read in full whose page is not stored yet: fetch it now, or say why the feed's text shows.
    let fullContentError: string | null = null;
    if (row.prefers_full_content === 1) {
      fullContentError = await loadFullContent(db, fetcher, row).then(
        () => null,
        (err: unknown) => (err instanceof ApiError ? err.detail : "Could not load the full article"),
      );
    }
    const [rec] = await toItemRecords(db, userId, [row], { content: true });
    const suggested_tags = await suggestTags(db, userId, row);
    return c.json({ ...rec, suggested_tags, ...(fullContentError ? { full_content_error: fullContentError } : {}) });
  });

  app.patch("/:id", async (c) => {
    const userId = c.get("userId");
    const id = c.req.param("id");
    const patch = await jsonBody(c, ItemPatch);
    // Counted in characters as people see them, not in UTF-16 units.
    if (patch.notes && [...patch.notes].length > MAX_NOTE_CHARS) throw new ApiError(400, "NOTES_TOO_LONG", NOTES_TOO_LONG);
    const row = await getJoinedItem(db, userId, id);
    if (!row) throw notFound("Item");
    // Switching to the full content succeeds only once the page's text is here; a page that
    // cannot be had refuses the switch rather than claiming it.
    if (patch.prefers_full_content === true) await loadFullContent(db, fetcher, row);
    const set: Record<string, unknown> = {};
    if (patch.is_read !== undefined) set.is_read = patch.is_read ? 1 : 0;
    if (patch.is_saved !== undefined) {
      set.is_saved = patch.is_saved ? 1 : 0;
      set.saved_at = patch.is_saved ? (row.saved_at ?? nowIso()) : null;
    }
    if (patch.notes !== undefined) set.notes = patch.notes?.trim() ? patch.notes : null;
    if (patch.prefers_full_content !== undefined) set.prefers_full_content = patch.prefers_full_content ? 1 : 0;
    await db.transaction().execute(async (tx) => {
      if (Object.keys(set).length) {
        await tx.updateTable("user_items").set(set).where("user_id", "=", userId).where("item_id", "=", id).execute();
      }
      if (patch.tag_ids) {
        const tagIds = [...new Set(patch.tag_ids)];
        if (tagIds.length) {
          const owned = await tx.selectFrom("tags").select("id").where("user_id", "=", userId).where("id", "in", tagIds).execute();
          if (owned.length !== tagIds.length) throw new ApiError(400, "UNKNOWN_TAG", "Unknown tag id");
        }
        await tx.deleteFrom("item_tags").where("user_id", "=", userId).where("item_id", "=", id).execute();
        if (tagIds.length) {
          await tx.insertInto("item_tags").values(tagIds.map((tag_id) => ({ user_id: userId, item_id: id, tag_id }))).execute();
        }
      }
    });
    const [rec] = await toItemRecords(db, userId, [(await getJoinedItem(db, userId, id))!], { content: true });
    if (patch.is_saved !== undefined && patch.is_saved !== (row.is_saved === 1)) {
      webhooks.emit(userId, patch.is_saved ? "article.starred" : "article.unstarred", { item_id: id, title: row.title, url: row.canonical_url });
    }
    return c.json(rec);
  });

  async function translationTarget(userId: string, asked: string | undefined) {
    const target = asked?.trim() || (await readPreferences(db, userId)).resolved_language;
    if (!languageTag(target)) throw new ApiError(400, "BAD_LANGUAGE", "Unknown target language");
    return target;
  }

  /** The item, and which of its texts the reader shows: the feed's or the full content. */
  async function readerBasis(userId: string, id: string) {
    const row = await getJoinedItem(db, userId, id);
    if (!row) throw notFound("Item");
    return { row, basis: row.prefers_full_content === 1 ? ("full_content" as const) : ("content" as const) };
  }

  app.post("/:id/translate", async (c) => {
    const userId = c.get("userId");
    const body = await jsonBody(c, z.object({ target_language: z.string().max(35).optional() }));
    const target = await translationTarget(userId, body.target_language ?? c.req.query("target"));
    const { row, basis } = await readerBasis(userId, c.req.param("id"));
    const text = basis === "full_content" ? (await loadFullContent(db, fetcher, row)).content : row.content;
    return c.json(await translateItem(db, translator, row, { body: text, basis }, target));
  });

  app.get("/:id/translation", async (c) => {
    const userId = c.get("userId");
    const target = await translationTarget(userId, c.req.query("target"));
    const { row, basis } = await readerBasis(userId, c.req.param("id"));
    return c.json(await storedTranslation(db, row.id, target, basis));
  });

  app.post("/:id/tts", async (c) => {
    const userId = c.get("userId");
    const body = await jsonBody(c, z.object({ target_language: z.string().max(35).nullable().optional() }));
    const target = body.target_language ?? c.req.query("target") ?? null;
    const { row, basis } = await readerBasis(userId, c.req.param("id"));
    const text = basis === "full_content" ? (await loadFullContent(db, fetcher, row)).content : row.content;
    return c.json(await narrator.narrate(userId, row, { body: text, surface: basis }, target));
  });

  app.get("/:id/tts", async (c) => {
    const { row, basis } = await readerBasis(c.get("userId"), c.req.param("id"));
    return c.json(await narrator.stored(row.id, c.req.query("target") ?? null, basis));
  });

  app.post("/:id/read-later", async (c) => c.json(await readLater.send(c.get("userId"), c.req.param("id"), c.req.query("service"))));

  app.get("/:id/similar", async (c) => {
    const userId = c.get("userId");
    const { limit } = queryOf(c, z.object({ limit: z.coerce.number().int().min(1).max(50).default(10) }));
    const row = await getJoinedItem(db, userId, c.req.param("id"));
    if (!row) throw notFound("Item");
    const rows = await similarItems(db, userId, row, limit);
    return c.json({ data: await toItemRecords(db, userId, rows), pagination: { has_more: false, next_cursor: null, total: rows.length } });
  });

  app.post("/:id/similar/read", async (c) => {
    const userId = c.get("userId");
    const row = await getJoinedItem(db, userId, c.req.param("id"));
    if (!row) throw notFound("Item");
    const ids = (await similarItems(db, userId, row, 10)).map((r) => r.id);
    if (ids.length === 0) return c.json({ message: "Nothing to mark", updated: 0 });
    const res = await db.updateTable("user_items").set({ is_read: 1 }).where("user_id", "=", userId).where("item_id", "in", ids).executeTakeFirst();
    const n = Number(res.numUpdatedRows);
    return c.json({ message: `Marked ${n} similar article${n === 1 ? "" : "s"} as read`, updated: n });
  });

  app.post("/:id/playback-progress", async (c) => {
    const userId = c.get("userId");
    const id = c.req.param("id");
    const body = await jsonBody(c, Progress);
    const row = await getJoinedItem(db, userId, id);
    if (!row) throw notFound("Item");
    return c.json(await recordProgress(db, userId, row, body));
  });

  return app;
}
