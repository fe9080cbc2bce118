import { type Expression, type Kysely, PostgresAdapter, type RawBuilder, type SqlBool, sql } from "kysely";
import { jsonBuildObject as pgObject } from "kysely/helpers/postgres";
import { jsonBuildObject as sqliteObject } from "kysely/helpers/sqlite";

/**
 * The few places where SQLite and PostgreSQL need different SQL. Everything else is written once
 * with Kysely's builders; the schema keeps flags as integers and times as ISO-8601 text on both.
 */
export function isPostgres(db: Kysely<any>): boolean {
  return db.getExecutor().adapter instanceof PostgresAdapter;
}

function escapeLike(s: string) {
  return s.replace(/[\\%_]/g, (m) => `\\${m}`);
}

/**
 * `column` contains `needle`, ignoring case. SQLite's LIKE already ignores (ASCII) case; PostgreSQL's
 * is case-sensitive and needs ILIKE. Wildcards in the needle match themselves.
 */
export function containsText(db: Kysely<any>, column: string, needle: string): Expression<SqlBool> {
  const op = sql.raw(isPostgres(db) ? "ilike" : "like");
  return sql<SqlBool>`${sql.ref(column)} ${op} ${`%${escapeLike(needle)}%`} escape '\\'`;
}

/**
 * Columns as one JSON object per row, for queries that load a few hundred wide rows. SQLite's
 * driver makes each row's object one column at a time, and past a dozen or so columns the objects
 * turn into slow hash tables; JSON.parse makes compact ones in a fraction of the time. Read the
 * column with `jsonRow`.
 */
export function rowObject<O extends Record<string, Expression<unknown>>>(db: Kysely<any>, columns: O): RawBuilder<unknown> {
  return isPostgres(db) ? pgObject(columns) : sqliteObject(columns);
}

/** A `rowObject` column as read: SQLite answers its text, PostgreSQL's driver has parsed it already. */
export function jsonRow<T>(value: unknown): T {
  return (typeof value === "string" ? JSON.parse(value) : value) as T;
}
