import { type Kysely, type RawBuilder, sql } from "kysely";
import { htmlToText } from "../text/text.js";
import { isPostgres } from "./dialect.js";

/**
 * The full-text query layer over items, shared by the article search and the item lists' `q`.
 * SQLite answers from the FTS5 table `items_fts`, PostgreSQL from the GIN index over
 * `item_search.document`, each item's `ITEM_SEARCH_DOCUMENT` kept by a trigger (stored, so ranking
 * never has to work the document out again); both index `items.search_text` as the body, the plain
 * text of the item's HTML made when it is stored, so markup (tag names, attributes, entities) is
 * never searchable.
 */

const MAX_TERMS = 16;
const MAX_TERM_LENGTH = 64;
/** A tsvector has a size limit; bodies are indexed up to this many characters. */
const MAX_BODY_TEXT = 200_000;

/** The searchable text of an item's HTML body, or null when it has none. */
export function bodySearchText(html: string | null): string | null {
  if (!html) return null;
  const text = htmlToText(html).replace(/\s+/g, " ").trim();
  return text ? text.slice(0, MAX_BODY_TEXT) : null;
}

/**
 * PostgreSQL's search document of an item (the columns of `items`): title above summary above
 * author above body, so a title match ranks first.
 */
export const ITEM_SEARCH_DOCUMENT =
  "setweight(to_tsvector('english'::regconfig, coalesce(title, '')), 'A') || " +
  "setweight(to_tsvector('english'::regconfig, coalesce(summary, '')), 'B') || " +
  "setweight(to_tsvector('english'::regconfig, coalesce(author, '')), 'C') || " +
  "setweight(to_tsvector('english'::regconfig, coalesce(search_text, '')), 'D')";

/**
 * The words of what the user typed. Only letters and digits survive, so nothing the user types can
 * act as an operator of either engine's query language (quotes, `*`, `-`, `NEAR`, parentheses).
 */
export function searchTerms(q: string): string[] {
  const words = q.normalize("NFC").match(/[\p{L}\p{M}\p{N}]+/gu) ?? [];
  return words.slice(0, MAX_TERMS).map((w) => w.slice(0, MAX_TERM_LENGTH));
}

export interface TextMatch {
  /** Also search the body, not only title, summary and author. */
  includeBody: boolean;
}

/**
 * Every word must match. The last one matches as a prefix, since it may still be being typed;
 * the others match by their stem.
 */
function ftsQuery(terms: string[], { includeBody }: TextMatch): string {
  // A quoted FTS5 string is taken literally, so even a word "NEAR" or "AND" is only a word.
  const words = terms.map((t, i) => `"${t}"${i === terms.length - 1 ? "*" : ""}`).join(" ");
  return includeBody ? words : `{title summary author} : (${words})`;
}

function tsQuery(terms: string[], { includeBody }: TextMatch): string {
  // Weight D is the body: leaving it out of a lexeme's weights keeps body matches out.
  const weights = includeBody ? "" : "ABC";
  return terms.map((t, i) => (i === terms.length - 1 ? `${t}:*${weights}` : weights ? `${t}:${weights}` : t)).join(" & ");
}

/** The engine's query value for `terms`; pass it to `itemsMatching` or the ranking functions. */
export function textQuery(db: Kysely<any>, terms: string[], match: TextMatch): RawBuilder<unknown> {
  return isPostgres(db) ? sql`to_tsquery('english'::regconfig, ${tsQuery(terms, match)})` : sql`${ftsQuery(terms, match)}`;
}

/**
 * A subquery of the ids of every stored item matching `q` (user-independent; join it with the
 * user's items). Text without any word matches nothing.
 */
export function itemsMatching(db: Kysely<any>, q: string, match: TextMatch): RawBuilder<{ id: string }> {
  const terms = searchTerms(q);
  if (terms.length === 0) return sql<{ id: string }>`select id from items where 0 = 1`;
  const query = textQuery(db, terms, match);
  return isPostgres(db)
    ? sql<{ id: string }>`select item_id as id from item_search where document @@ ${query}`
    : sql<{ id: string }>`select i.id from items_fts join items i on i.rowid = items_fts.rowid where items_fts match ${query}`;
}
