import { sql } from "kysely";
import type { DB } from "../../db/database.js";
import { isPostgres } from "../../db/dialect.js";
import { ITEM_SEARCH_DOCUMENT, searchTerms, textQuery } from "../../db/full-text.js";
import { ApiError } from "../../lib/errors.js";
import { type JoinedItem, USER_COLUMNS } from "../../reading/items.js";

/** Character ranges `[start, end)` in UTF-16 code units, as JavaScript strings index them. */
export type Ranges = [number, number][];

export interface ArticleHit {
  row: JoinedItem;
  highlights: { title: Ranges; snippet: string | null; snippet_ranges: Ranges };
}

// Both engines mark matches with these; they are turned into ranges and never reach a page.
const OPEN = "\u0002";
const CLOSE = "\u0003";

/** Turns text with match markers into the plain text and the marked ranges. */
export function rangesOf(marked: string | null): { text: string | null; ranges: Ranges } {
  if (marked === null) return { text: null, ranges: [] };
  const ranges: Ranges = [];
  let text = "";
  let start = -1;
  for (const ch of marked) {
    if (ch === OPEN) start = text.length;
    else if (ch === CLOSE) {
      if (start >= 0 && text.length > start) ranges.push([start, text.length]);
      start = -1;
    } else text += ch;
  }
  return { text, ranges };
}

/** The offset-based cursor of a relevance-ordered list, with the total counted for the first page. */
function encodeCursor(offset: number, total: number) {
  return Buffer.from(JSON.stringify(["rank", offset, total])).toString("base64url");
}

function decodeCursor(cursor: string): [number, number] {
  try {
    const v = JSON.parse(Buffer.from(cursor, "base64url").toString("utf8"));
    if (Array.isArray(v) && v[0] === "rank" && Number.isInteger(v[1]) && v[1] >= 0 && Number.isInteger(v[2]) && v[2] >= 0) return [v[1], v[2]];
  } catch {
    // fall through
  }
  throw new ApiError(400, "INVALID_CURSOR", "Invalid cursor");
}

const userColumns = sql.raw(USER_COLUMNS.join(", "));

/**
 * The user's items matching `q`, best first: a match in the title outranks one in the summary,
 * which outranks the author and then the body; equal matches show the newest first.
 */
export async function searchArticles(db: DB, userId: string, q: string, limit: number, cursor?: string) {
  const terms = searchTerms(q);
  const [offset, counted] = cursor ? decodeCursor(cursor) : [0, -1];
  if (terms.length === 0) return { hits: [] as ArticleHit[], pagination: { has_more: false, next_cursor: null, total: 0 } };

  // Scores: bm25 is smaller for better matches, ts_rank larger; both are turned into "smaller first".
  const pg = isPostgres(db);
  const query = textQuery(db, terms, { includeBody: true });
  // Every match is scored to be ordered, but only the page shown is marked up.
  const matches = pg
    ? sql`(select id, -ts_rank(${sql.raw(ITEM_SEARCH_DOCUMENT)}, ${query}) as score
          from items where ${sql.raw(ITEM_SEARCH_DOCUMENT)} @@ ${query})`
    : sql`(select i.id, bm25(items_fts, 10.0, 4.0, 2.0, 1.0) as score
          from items_fts join items i on i.rowid = items_fts.rowid
          where items_fts match ${query})`;

  const rows = (
    await sql<JoinedItem & { score: number }>`
      select i.*, ${userColumns}, m.score
      from ${matches} m
      join items i on i.id = m.id
      join user_items ui on ui.item_id = i.id and ui.user_id = ${userId}
      order by m.score, i.published_at desc, i.id desc
      limit ${limit + 1} offset ${offset}`.execute(db)
  ).rows;
  const page = rows.slice(0, limit);
  const marked = new Map<string, { title_marked: string | null; snippet_marked: string | null }>();
  if (page.length) {
    const ids = sql.join(page.map((r) => r.id));
    const markup = pg
      ? sql<{ id: string; title_marked: string | null; snippet_marked: string | null }>`
          select id, ts_headline('english'::regconfig, title, ${query}, ${`StartSel=${OPEN}, StopSel=${CLOSE}, HighlightAll=true`}) as title_marked,
            case when summary is null or summary = '' then null else
              ts_headline('english'::regconfig, summary, ${query}, ${`StartSel=${OPEN}, StopSel=${CLOSE}, MaxWords=30, MinWords=12`}) end as snippet_marked
          from items where id in (${ids})`
      : sql<{ id: string; title_marked: string | null; snippet_marked: string | null }>`
          select i.id, highlight(items_fts, 0, ${OPEN}, ${CLOSE}) as title_marked,
            case when i.summary is null or i.summary = '' then null else snippet(items_fts, 1, ${OPEN}, ${CLOSE}, '…', 24) end as snippet_marked
          from items_fts join items i on i.rowid = items_fts.rowid
          where items_fts match ${query} and i.id in (${ids})`;
    for (const m of (await markup.execute(db)).rows) marked.set(m.id, m);
  }

  const total =
    counted >= 0
      ? counted
      : Number(
          (
            await sql<{ n: number }>`select count(*) as n from ${matches} m
              join user_items ui on ui.item_id = m.id and ui.user_id = ${userId}`.execute(db)
          ).rows[0]?.n ?? 0,
        );
  const hasMore = rows.length > limit;
  const hits = page.map(({ score: _score, ...row }) => {
    const title = rangesOf(marked.get(row.id)?.title_marked ?? null);
    const snippet = rangesOf(marked.get(row.id)?.snippet_marked ?? null);
    return {
      row: row as JoinedItem,
      // A title carrying marker characters of its own would not line up with its ranges.
      highlights: { title: title.text === row.title ? title.ranges : [], snippet: snippet.text, snippet_ranges: snippet.ranges },
    };
  });
  return {
    hits,
    pagination: { has_more: hasMore, next_cursor: hasMore ? encodeCursor(offset + limit, total) : null, total },
  };
}
