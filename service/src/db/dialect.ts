import { type Expression, type Kysely, PostgresAdapter, type SelectQueryBuilder, type SqlBool, sql } from "kysely";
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
 * The rows of a query that loads a few hundred rows of many columns (qualified names such as
 * "i.id", answered under their own names). SQLite's driver builds each row's object a column at a
 * time, and past a dozen or so columns the objects turn into slow hash tables; there the columns
 * come as one JSON object per row, which JSON.parse builds compactly in a fraction of the time. On
 * PostgreSQL building that JSON costs the server more than its driver saves: the columns come as
 * they are.
 */
export async function selectWide<Row>(db: Kysely<any>, query: SelectQueryBuilder<any, any, any>, columns: readonly string[]): Promise<Row[]> {
  if (isPostgres(db)) return (await query.select(columns as string[]).execute()) as Row[];
  const object = sqliteObject(Object.fromEntries(columns.map((c) => [c.slice(c.indexOf(".") + 1), sql.ref(c)])));
  const rows = await query.select(object.as("row")).execute();
  return rows.map((r) => JSON.parse(r.row as string) as Row);
}

/**
 * `column` is one of `values`, given as one parameter: a list of a few hundred parameters costs
 * either database more to parse and plan than to run. PostgreSQL takes an array; SQLite, which
 * has none, a JSON array read back as rows.
 */
export function oneOf(db: Kysely<any>, column: string, values: readonly string[]): Expression<SqlBool> {
  if (isPostgres(db)) return sql<SqlBool>`${sql.ref(column)} = any(${[...values]})`;
  return sql<SqlBool>`${sql.ref(column)} in (select value from json_each(${JSON.stringify(values)}))`;
}
