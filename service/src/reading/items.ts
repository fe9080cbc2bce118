import { type ExpressionBuilder, type SelectQueryBuilder, sql } from "kysely";
import { z } from "zod";
import type { DB } from "../db/database.js";
import { isPostgres, oneOf } from "../db/dialect.js";
import { itemsMatching } from "../db/full-text.js";
import { raiseReaderVersion } from "../db/reader-versions.js";
import type { ItemRow, Tables, UserItemRow } from "../db/schema.js";
import { ApiError } from "../lib/errors.js";
import { bool, idList, queryBool } from "../lib/validate.js";
import { folderSubtree } from "../folders/records.js";
import { type JoinedItem, USER_COLUMNS } from "./item-record.js";

/** Which of a user's items a list or a bulk change applies to. */
export interface ItemFilter {
  itemType?: string;
  read?: boolean;
  saved?: boolean;
  subscriptionIds?: string[];
  folderIds?: string[];
  tagIds?: string[];
  sourceTypes?: string[];
  q?: string;
  includeBody?: boolean;
  fromDate?: string;
  toDate?: string;
  inProgress?: boolean;
  itemIds?: string[];
}

const readState = z
  .union([z.boolean(), z.enum(["read", "unread", "all", "true", "false"])])
  .transform((v) => (v === "all" ? undefined : v === true || v === "read" || v === "true"));
const savedState = z
  .union([z.boolean(), z.enum(["true", "false", "all", "saved", "unsaved"])])
  .transform((v) => (v === "all" ? undefined : v === true || v === "true" || v === "saved"));
const dateParam = z
  .string()
  .max(40)
  .refine((s) => !Number.isNaN(new Date(s).getTime()), "not a date");

/** Filter keys shared by the list query and the bulk mark-all body. */
export const filterFields = {
  item_type: z.enum(["article", "episode"]).optional(),
  is_saved: savedState.optional(),
  subscription_ids: idList.optional(),
  folder_ids: idList.optional(),
  tag_ids: idList.optional(),
  source_types: idList.optional(),
  q: z.string().max(500).optional(),
  include_body: queryBool.optional(),
  include_global: queryBool.optional(),
  include_content: queryBool.optional(),
  from_date: dateParam.optional(),
  to_date: dateParam.optional(),
};

export const ListQuery = z.object({
  ...filterFields,
  is_read: readState.optional(),
  in_progress: queryBool.optional(),
  order_by: z.enum(["newest", "oldest", "recently_played", "saved"]).default("newest"),
  limit: z.coerce.number().int().min(1).max(200).default(24),
  cursor: z.string().max(500).optional(),
});
export type ListQuery = z.infer<typeof ListQuery>;

export function filterFrom(q: Omit<Partial<ListQuery>, "is_read"> & { is_read?: boolean }): ItemFilter {
  return {
    itemType: q.item_type,
    read: q.is_read,
    saved: q.is_saved,
    subscriptionIds: q.subscription_ids,
    folderIds: q.folder_ids,
    tagIds: q.tag_ids,
    sourceTypes: q.source_types,
    q: q.q?.trim() || undefined,
    includeBody: q.include_body,
    fromDate: q.from_date ? startOf(q.from_date) : undefined,
    toDate: q.to_date ? endOf(q.to_date) : undefined,
    inProgress: q.in_progress,
  };
}

const DATE_ONLY = /^\d{4}-\d{2}-\d{2}$/;
const startOf = (s: string) => new Date(DATE_ONLY.test(s) ? `${s}T00:00:00.000Z` : s).toISOString();
const endOf = (s: string) => new Date(DATE_ONLY.test(s) ? `${s}T23:59:59.999Z` : s).toISOString();

/**
 * Turns the subscription, folder and source-type constraints into the set of feed ids they allow,
 * or undefined when none is given.
 */
async function allowedFeeds(db: DB, userId: string, f: ItemFilter): Promise<string[] | undefined> {
  if (!f.subscriptionIds && !f.folderIds && !f.sourceTypes) return undefined;
  const subs = await db
    .selectFrom("subscriptions as s")
    .innerJoin("feeds as f", "f.id", "s.feed_id")
    .select(["s.id", "s.feed_id", "s.folder_id", "f.source_type"])
    .where("s.user_id", "=", userId)
    .execute();
  let allowed = subs;
  if (f.subscriptionIds) {
    const ids = new Set(f.subscriptionIds);
    allowed = allowed.filter((s) => ids.has(s.id));
  }
  if (f.folderIds) {
    const folders = await db.selectFrom("folders").select(["id", "parent_id"]).where("user_id", "=", userId).execute();
    const tree = folderSubtree(folders, f.folderIds);
    allowed = allowed.filter((s) => s.folder_id && tree.has(s.folder_id));
  }
  if (f.sourceTypes) {
    const types = new Set(f.sourceTypes);
    allowed = allowed.filter(
      (s) => types.has(s.source_type) || (types.has("feed") && s.source_type !== "podcast" && s.source_type !== "newsletter"),
    );
  }
  return allowed.map((s) => s.feed_id);
}

type UI = { ui: UserItemRow };

/** Applies a filter to a query over `user_items as ui`. */
async function whereFilter<QB extends SelectQueryBuilder<Tables & UI, "ui" | any, any>>(
  db: DB,
  qb: QB,
  userId: string,
  f: ItemFilter,
): Promise<QB> {
  let q = qb.where("ui.user_id", "=", userId) as QB;
  if (f.itemType) q = q.where("ui.item_type", "=", f.itemType) as QB;
  if (f.read !== undefined) q = q.where("ui.is_read", "=", f.read ? 1 : 0) as QB;
  if (f.saved !== undefined) q = q.where("ui.is_saved", "=", f.saved ? 1 : 0) as QB;
  // Started and not finished. An episode marked played is done with; an article's read state says
  // nothing about its narration (opening it to listen reads it), so only its position counts.
  if (f.inProgress) {
    q = q.where("ui.playback_position", ">", 0).where((eb: ExpressionBuilder<any, any>) => eb.or([eb("ui.item_type", "=", "article"), eb("ui.is_read", "=", 0)])) as QB;
  }
  if (f.fromDate) q = q.where("ui.published_at", ">=", f.fromDate) as QB;
  if (f.toDate) q = q.where("ui.published_at", "<=", f.toDate) as QB;
  if (f.itemIds) q = q.where("ui.item_id", "in", f.itemIds.length ? f.itemIds : [""]) as QB;
  const feeds = await allowedFeeds(db, userId, f);
  if (feeds) q = q.where("ui.feed_id", "in", feeds.length ? feeds : [""]) as QB;
  if (f.tagIds) {
    const tagIds = f.tagIds.length ? f.tagIds : [""];
    q = q.where((eb: ExpressionBuilder<any, any>) =>
      eb(
        "ui.item_id",
        "in",
        eb.selectFrom("item_tags").select("item_id").where("user_id", "=", userId).where("tag_id", "in", tagIds),
      ),
    ) as QB;
  }
  if (f.q) q = q.where(sql<boolean>`ui.item_id in (${itemsMatching(db, f.q, { includeBody: f.includeBody ?? false })})`) as QB;
  return q;
}

const ORDER = {
  newest: { key: "ui.published_at", dir: "desc" },
  oldest: { key: "ui.published_at", dir: "asc" },
  saved: { key: "ui.saved_at", dir: "desc" },
  recently_played: { key: "ui.last_played_at", dir: "desc" },
} as const;

/**
 * The cursor holds the sort key and id of the last item shown, and the total counted for the first
 * page: later pages repeat that total instead of counting again, so a deep page costs no more than
 * the first.
 */
function encodeCursor(key: string, id: string, total: number) {
  return Buffer.from(JSON.stringify([key, id, total])).toString("base64url");
}

function decodeCursor(cursor: string): [string, string, number] {
  try {
    const v = JSON.parse(Buffer.from(cursor, "base64url").toString("utf8"));
    if (Array.isArray(v) && v.length === 3 && typeof v[0] === "string" && typeof v[1] === "string" && Number.isInteger(v[2]) && v[2] >= 0) {
      return [v[0], v[1], v[2]];
    }
  } catch {
    // fall through
  }
  throw new ApiError(400, "INVALID_CURSOR", "Invalid cursor");
}

/**
 * A text search that also reaches beyond the user's library: every stored item whose text matches,
 * the user's own with their state and, from the `publicFeeds` only, the rest marked global. Library
 * filters other than type, read state and dates do not apply to global items, which are always
 * unread and unsaved.
 */
export async function listItemsWithGlobal(db: DB, userId: string, query: ListQuery, publicFeeds: readonly string[]) {
  const f = filterFrom(query);
  const libraryIds = (await matchingItemIds(db, userId, f)).slice(0, 5000);
  let q = db
    .selectFrom("items as i")
    .leftJoin("user_items as ui", (j) => j.onRef("ui.item_id", "=", "i.id").on("ui.user_id", "=", userId))
    .where((eb) =>
      eb.or([
        eb("i.id", "in", libraryIds.length ? libraryIds : [""]),
        eb.and([
          eb("ui.item_id", "is", null),
          oneOf(db, "i.feed_id", publicFeeds),
          sql<boolean>`i.id in (${itemsMatching(db, f.q ?? "", { includeBody: f.includeBody ?? false })})`,
          ...(f.itemType ? [eb("i.item_type", "=", f.itemType)] : []),
          ...(f.fromDate ? [eb("i.published_at", ">=", f.fromDate)] : []),
          ...(f.toDate ? [eb("i.published_at", "<=", f.toDate)] : []),
          // Global items are never read or saved.
          ...(f.read === true || f.saved === true || f.inProgress ? [sql<boolean>`0 = 1`] : []),
        ]),
      ]),
    );
  const countQuery = q.select(sql<number>`count(*)`.as("n"));
  let total: number | null = null;
  if (query.cursor) {
    const [key, id, counted] = decodeCursor(query.cursor);
    total = counted;
    q = q.where(sql<boolean>`(i.published_at, i.id) < (${key}, ${id})`);
  }
  const rows = (await q
    .selectAll("i")
    .select([...USER_COLUMNS])
    .orderBy("i.published_at", "desc")
    .orderBy("i.id", "desc")
    .limit(query.limit + 1)
    .execute()) as unknown as (JoinedItem & { is_read: number | null })[];
  const hasMore = rows.length > query.limit;
  const data = rows.slice(0, query.limit);
  const global = new Set(data.filter((r) => r.is_read === null).map((r) => r.id));
  total ??= Number((await countQuery.executeTakeFirst())?.n ?? 0);
  const last = data[data.length - 1];
  return {
    rows: data as JoinedItem[],
    global,
    pagination: { has_more: hasMore, next_cursor: hasMore && last ? encodeCursor(last.published_at, last.id, total) : null, total },
  };
}

/**
 * An item outside the user's library, as a global search shows it, when `isPublic` says its feed is
 * one such a search may show.
 */
export async function getGlobalItem(db: DB, itemId: string, isPublic: (feedId: string) => Promise<boolean>): Promise<JoinedItem | null> {
  const row = await db.selectFrom("items as i").selectAll("i").where("i.id", "=", itemId).executeTakeFirst();
  if (!row || !(await isPublic(row.feed_id))) return null;
  return row ? ({ ...row, is_read: 0, is_saved: 0, saved_at: null, notes: null, prefers_full_content: 0, playback_position: null, last_played_at: null } as unknown as JoinedItem) : null;
}

/** One page of a user's items, newest first by default, paged by an opaque keyset cursor. */
export async function listItems(db: DB, userId: string, query: ListQuery) {
  const filter = filterFrom(query);
  const order = ORDER[query.order_by];
  // Sorting by saved or played time only makes sense over items that have one.
  if (query.order_by === "saved") filter.saved ??= true;
  const base = db.selectFrom("user_items as ui") as unknown as SelectQueryBuilder<Tables & UI, "ui", {}>;
  let page = await whereFilter(db, base, userId, filter);
  if (query.order_by === "recently_played") page = page.where("ui.last_played_at", "is not", null);
  const countQuery = page.select(sql<number>`count(*)`.as("n"));

  let total: number | null = null;
  if (query.cursor) {
    const [key, id, counted] = decodeCursor(query.cursor);
    total = counted;
    const cmp = order.dir === "desc" ? sql.raw("<") : sql.raw(">");
    // A row-value comparison lets SQLite (and PostgreSQL) seek straight into the index.
    page = page.where(sql<boolean>`(${sql.ref(order.key)}, ui.item_id) ${cmp} (${key}, ${id})`);
  }
  const rows = (await page
    .innerJoin("items as i", "i.id", "ui.item_id")
    .selectAll("i")
    .select([...USER_COLUMNS])
    .orderBy(order.key, order.dir)
    .orderBy("ui.item_id", order.dir)
    .limit(query.limit + 1)
    .execute()) as unknown as JoinedItem[];

  const hasMore = rows.length > query.limit;
  const data = rows.slice(0, query.limit);
  const last = data[data.length - 1];
  const lastKey = last ? (sortValue(last, query.order_by) ?? "") : "";
  total ??= (await countFromCounters(db, userId, filter)) ?? Number((await countQuery.executeTakeFirst())?.n ?? 0);
  return {
    rows: data,
    pagination: { has_more: hasMore, next_cursor: hasMore && last ? encodeCursor(lastKey, last.id, total) : null, total },
  };
}

/** Whether the per-feed counters can answer for a filter: type, read state and which feeds only. */
function countersDescribe(f: ItemFilter): boolean {
  return !(f.saved !== undefined || f.inProgress || f.fromDate || f.toDate || f.itemIds || f.tagIds || f.q);
}

/** The counter rows a filter's scope covers (its type and feeds). */
async function countersOf(db: DB, userId: string, f: ItemFilter) {
  const feeds = await allowedFeeds(db, userId, f);
  const scoped = <Q extends { where: (...args: any[]) => Q }>(q: Q): Q => {
    let out = q.where("user_id", "=", userId);
    if (f.itemType) out = out.where("item_type", "=", f.itemType);
    if (feeds) out = out.where("feed_id", "in", feeds.length ? feeds : [""]);
    return out;
  };
  return {
    selectFrom: () => scoped(db.selectFrom("feed_counts")),
    updateTable: () => scoped(db.updateTable("feed_counts")),
  };
}

/**
 * The total of a list from the per-feed counters, when the filter is one they can answer (type,
 * read state and which feeds); null otherwise, and the caller counts rows.
 */
async function countFromCounters(db: DB, userId: string, f: ItemFilter): Promise<number | null> {
  if (!countersDescribe(f)) return null;
  const column = f.read === undefined ? sql`total` : f.read ? sql`total - unread` : sql`unread`;
  const row = await (await countersOf(db, userId, f))
    .selectFrom()
    .select(sql<number>`coalesce(sum(${column}), 0)`.as("n"))
    .executeTakeFirst();
  return Number(row?.n ?? 0);
}

function sortValue(row: JoinedItem, orderBy: ListQuery["order_by"]): string | null {
  if (orderBy === "saved") return row.saved_at;
  if (orderBy === "recently_played") return row.last_played_at;
  return row.published_at;
}

/** The item ids of a user's items matching a filter (for bulk changes). */
export async function matchingItemIds(db: DB, userId: string, filter: ItemFilter): Promise<string[]> {
  const base = db.selectFrom("user_items as ui") as unknown as SelectQueryBuilder<Tables & UI, "ui", {}>;
  const q = await whereFilter(db, base, userId, filter);
  const rows = await q.select("ui.item_id").execute();
  return rows.map((r: { item_id: string }) => r.item_id);
}

/**
 * Sets read state for every item matching the filter. A large change of a whole scope (a type, the
 * feeds of a subscription, folder or source type) on SQLite does not go through the per-row
 * counter and version triggers: inside one transaction they are set aside, the rows change in one
 * statement, every counter of the scope is set to all read or all unread, the reader's version is
 * raised once, and the triggers are put back. SQLite's schema changes are part of the transaction
 * and it has one writer, so no other write ever runs without them. Filters the counters cannot
 * describe (text, tags, dates, saved) keep the triggers; on PostgreSQL they run once per statement
 * and need no setting aside.
 */
export async function setReadWhere(db: DB, userId: string, filter: ItemFilter, read: boolean): Promise<number> {
  // A read-state filter that already equals the target leaves nothing to change.
  if (filter.read === read) return 0;
  const changing = { ...filter, read: !read };
  const update = async (tx: DB) => {
    // The filter applied to the update itself (not through an id subquery) lets the database walk
    // the user's index once.
    const base = tx.updateTable("user_items as ui").set({ is_read: read ? 1 : 0 }) as unknown as SelectQueryBuilder<Tables & UI, "ui", {}>;
    const q = (await whereFilter(tx, base, userId, changing)) as unknown as { executeTakeFirst(): Promise<{ numUpdatedRows: bigint }> };
    return Number((await q.executeTakeFirst()).numUpdatedRows);
  };
  if (isPostgres(db) || !countersDescribe(changing)) return update(db);
  return db.transaction().execute(async (trx) => {
    const tx = trx as unknown as DB;
    const scope = await countersOf(tx, userId, changing);
    if (((await countFromCounters(tx, userId, changing)) ?? 0) < BULK_READ_ROWS) return update(tx);
    const triggers = await sql<{ name: string; sql: string }>`select name, sql from sqlite_master
      where type = 'trigger' and name in (${sql.join(ROW_TRIGGERS_SET_ASIDE)})`.execute(tx);
    if (triggers.rows.length !== ROW_TRIGGERS_SET_ASIDE.length) throw new Error("a read-change trigger is missing");
    for (const t of triggers.rows) await sql`drop trigger ${sql.id(t.name)}`.execute(tx);
    const n = await update(tx);
    for (const t of triggers.rows) await sql.raw(t.sql).execute(tx);
    await scope.updateTable().set({ unread: read ? 0 : sql`total` }).execute();
    await raiseReaderVersion(tx, userId);
    return n;
  });
}

/**
 * The row triggers on user_items that a large read change stands in for: the read counts (set for
 * the whole scope at once) and the reader's version (raised once).
 */
const ROW_TRIGGERS_SET_ASIDE = ["user_items_upd", "user_items_reader_versions_update"];

/** From this many rows on, a read change sets the counters of its scope instead of counting per row. */
const BULK_READ_ROWS = 1000;

export async function getJoinedItem(db: DB, userId: string, itemId: string): Promise<JoinedItem | null> {
  const row = await db
    .selectFrom("user_items as ui")
    .innerJoin("items as i", "i.id", "ui.item_id")
    .selectAll("i")
    .select([...USER_COLUMNS])
    .where("ui.user_id", "=", userId)
    .where("ui.item_id", "=", itemId)
    .executeTakeFirst();
  return (row as unknown as JoinedItem) ?? null;
}
