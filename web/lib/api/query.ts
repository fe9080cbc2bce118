export type QueryValue = string | number | boolean | null | undefined | Array<string | number | boolean>;
export type Query = Record<string, QueryValue>;

/**
 * Builds a query string (without "?"): keys whose value is null or absent are
 * skipped, an array repeats its key once per element, every value becomes text.
 */
export function buildQuery(query: Query | undefined): string {
  if (!query) return "";
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(query)) {
    if (value === null || value === undefined) continue;
    if (Array.isArray(value)) {
      for (const element of value) params.append(key, String(element));
    } else {
      params.append(key, String(value));
    }
  }
  return params.toString();
}

/** Joins an operation path and its query. */
export function withQuery(path: string, query?: Query): string {
  const text = buildQuery(query);
  if (text === "") return path;
  return `${path}${path.includes("?") ? "&" : "?"}${text}`;
}
