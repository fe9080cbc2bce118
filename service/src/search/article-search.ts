import { type RawBuilder, sql } from "kysely";
import type { DB } from "../db/database.js";
import { isPostgres } from "../db/dialect.js";
import { searchTerms, textQuery } from "../db/full-text.js";
import { ApiError } from "../lib/errors.js";
import { type JoinedItem, USER_COLUMNS } from "../reading/item-record.js";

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
 * An item's columns as a hit's record shows them: a result never carries the body, so neither it
 * nor its text is read (a page of long articles would be megabytes).
 */
const hitColumns = sql.raw(
  [
    "id", "feed_id", "guid", "item_type", "title", "canonical_url", "author", "published_at", "summary", "media_url", "audio_url",
    "media_mime", "artwork_url", "duration_seconds", "language", "episode_number", "explicit", "platform_metadata", "ai_summary", "created_at",
    "enclosures", "categories",
  ]
    .map((c) => `i.${c}`)
    .concat("null as content", "null as search_text")
    .join(", "),
);

/**
 * How many of the reader's newest matches a search ranks. Ranking every match made a common word
 * take seconds in a large library; the newest matches are the ones a reader is after, and the
 * list ends after them (the answer says so with `capped`).
 */
export const RANKED_MATCHES = 500;

interface Candidate {
  id: string;
  /** SQLite: the row of `items_fts`, to mark the page up by. */
  fts_rowid?: number;
  published_at: string;
  /** Smaller is better on both engines. */
  score: number;
}

/**
 * The reader's newest `RANKED_MATCHES + 1` matches with their scores. Both engines walk the matches
 * newest first and stop there. Scores: bm25 is smaller for better matches, ts_rank larger, so it is
 * negated.
 */
async function newestMatches(db: DB, userId: string, query: RawBuilder<unknown>, bound: number): Promise<Candidate[]> {
  if (isPostgres(db)) return newestStoredMatches(db, userId, query, bound + 1);
  // SQLite walks in the FTS5 index's own order (the order items were stored): "cross join" keeps
  // that index the outer loop, so its rowid order needs no sorting.
  const rows = await sql<Candidate>`
    select i.id, items_fts.rowid as fts_rowid, i.published_at, bm25(items_fts, 10.0, 4.0, 2.0, 1.0) as score
    from items_fts
    cross join items i on i.rowid = items_fts.rowid
    cross join user_items ui on ui.user_id = ${userId} and ui.item_id = i.id
    where items_fts match ${query}
    order by items_fts.rowid desc
    limit ${bound + 1}`.execute(db);
  return rows.rows.map((r) => ({ ...r, score: Number(r.score) }));
}

type StoredMatch = { id: string; published_at: string; held: boolean; score: number | null };

/**
 * PostgreSQL: the newest stored matches in batches, newest first, keeping those the reader holds,
 * until `take` are kept or the matches run out. Each batch is found in item_search alone, where the
 * planner chooses between walking the time index (a frequent word) and sorting the word's posting
 * list (a rare one); ownership is checked for the batch's rows only, and only those are ranked.
 * A reader who holds most of what is stored needs one batch; each further one is four times larger.
 * An item's time in item_search is its time in every reader's items.
 */
async function newestStoredMatches(db: DB, userId: string, query: RawBuilder<unknown>, take: number): Promise<Candidate[]> {
  const kept: Candidate[] = [];
  let before: { published_at: string; id: string } | null = null;
  for (let batch = take; ; batch *= 4) {
    const older: RawBuilder<unknown> = before ? sql`and (s.published_at, s.item_id) < (${before.published_at}, ${before.id})` : sql``;
    const { rows }: { rows: StoredMatch[] } = await sql<StoredMatch>`
      select m.item_id as id, m.published_at, ui.item_id is not null as held,
        case when ui.item_id is not null then -ts_rank(m.document, ${query}) end as score
      from (select s.item_id, s.published_at, s.document from item_search s
            where s.document @@ ${query} ${older}
            order by s.published_at desc, s.item_id desc
            limit ${batch}) m
      left join user_items ui on ui.user_id = ${userId} and ui.item_id = m.item_id
      order by m.published_at desc, m.item_id desc`.execute(db);
    for (const r of rows) if (r.held && kept.length < take) kept.push({ id: r.id, published_at: r.published_at, score: Number(r.score) });
    if (kept.length >= take || rows.length < batch) return kept;
    before = rows[rows.length - 1];
  }
}

/** The page's titles with every match marked, and a marked snippet of each summary. */
function markUp(db: DB, query: RawBuilder<unknown>, page: Candidate[]) {
  const ids = sql.join(page.map((c) => c.id));
  if (isPostgres(db)) {
    return sql<Markup>`
      select id, ts_headline('english'::regconfig, title, ${query}, ${`StartSel=${OPEN}, StopSel=${CLOSE}, HighlightAll=true`}) as title_marked,
        case when summary is null or summary = '' then null else
          ts_headline('english'::regconfig, summary, ${query}, ${`StartSel=${OPEN}, StopSel=${CLOSE}, MaxWords=30, MinWords=12`}) end as snippet_marked
      from items where id in (${ids})`.execute(db);
  }
  // One pass of the index over the page's range of rows: asked row by row, FTS5 would work out
  // the query (a prefix's every word) again for each. The "+" keeps the list a filter only.
  const rowids = page.map((c) => Number(c.fts_rowid));
  return sql<Markup>`
    select i.id, highlight(items_fts, 0, ${OPEN}, ${CLOSE}) as title_marked,
      case when i.summary is null or i.summary = '' then null else snippet(items_fts, 1, ${OPEN}, ${CLOSE}, '…', 24) end as snippet_marked
    from items_fts cross join items i on i.rowid = items_fts.rowid
    where items_fts match ${query} and items_fts.rowid between ${Math.min(...rowids)} and ${Math.max(...rowids)}
      and +items_fts.rowid in (${sql.join(rowids)})`.execute(db);
}

type Markup = { id: string; title_marked: string | null; snippet_marked: string | null };

const bestFirst = (a: Candidate, b: Candidate) =>
  a.score - b.score || (a.published_at < b.published_at ? 1 : a.published_at > b.published_at ? -1 : 0) || (a.id < b.id ? 1 : a.id > b.id ? -1 : 0);

/**
 * The user's items matching `q`, best first: a match in the title outranks one in the summary,
 * which outranks the author and then the body; equal matches show the newest first. Only the
 * newest `bound` matches are ranked; `total` counts those.
 */
export async function searchArticles(db: DB, userId: string, q: string, limit: number, cursor?: string, bound = RANKED_MATCHES) {
  const terms = searchTerms(q);
  const [offset, counted] = cursor ? decodeCursor(cursor) : [0, -1];
  if (terms.length === 0) return { hits: [] as ArticleHit[], pagination: { has_more: false, next_cursor: null, total: 0, capped: false } };

  const query = textQuery(db, terms, { includeBody: true });
  const candidates = await newestMatches(db, userId, query, bound);
  const capped = candidates.length > bound;
  // The candidates come newest first: the one past the bound is the oldest.
  const ranked = candidates.slice(0, bound).sort(bestFirst);
  const page = ranked.slice(offset, offset + limit);
  const pageIds = page.map((c) => c.id);

  const rowOf = new Map<string, JoinedItem>();
  const marked = new Map<string, { title_marked: string | null; snippet_marked: string | null }>();
  if (pageIds.length) {
    const ids = sql.join(pageIds);
    // Independent of each other: on PostgreSQL they go to the server side by side.
    const [rows, markup] = await Promise.all([
      sql<JoinedItem>`
        select ${hitColumns}, ${userColumns}
        from items i join user_items ui on ui.item_id = i.id and ui.user_id = ${userId}
        where i.id in (${ids})`.execute(db),
      markUp(db, query, page),
    ]);
    for (const r of rows.rows) rowOf.set(r.id, r);
    for (const m of markup.rows) marked.set(m.id, m);
  }

  const total = counted >= 0 ? counted : ranked.length;
  const hasMore = offset + limit < ranked.length;
  const hits = pageIds.flatMap((id) => {
    const row = rowOf.get(id);
    if (!row) return []; // gone since it was ranked
    const title = rangesOf(marked.get(id)?.title_marked ?? null);
    const snippet = rangesOf(marked.get(id)?.snippet_marked ?? null);
    return [
      {
        row,
        // A title carrying marker characters of its own would not line up with its ranges.
        highlights: { title: title.text === row.title ? title.ranges : [], snippet: snippet.text, snippet_ranges: snippet.ranges },
      },
    ];
  });
  return {
    hits,
    pagination: { has_more: hasMore, next_cursor: hasMore ? encodeCursor(offset + limit, total) : null, total, capped },
  };
}
