import { type Expression, type Kysely, PostgresAdapter, type SqlBool, sql } from "kysely";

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
