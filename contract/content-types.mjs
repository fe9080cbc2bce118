// The content type the web bundle's files are served with, from content-types.json (which the
// desktop program's build reads too). Plain JavaScript so the test harness can load it under Node
// without a TypeScript step.
import { readFileSync } from "node:fs";

const table = JSON.parse(readFileSync(new URL("./content-types.json", import.meta.url), "utf8"));

/** For a path whose extension is not in the table, or that has none. */
export const FALLBACK_CONTENT_TYPE = table.fallback;
/** For the payload a page fetches on a client-side navigation. */
export const FLIGHT_CONTENT_TYPE = table.flight;

// A Map, so that an "extension" such as "constructor" never finds an object's inherited member.
const byExtension = new Map(Object.entries(table.by_extension));

/** The type for a decoded path, from the text after its last "." anywhere in it, compared exactly. */
export function contentTypeFor(decodedPath) {
  const dot = decodedPath.lastIndexOf(".");
  return (dot >= 0 && byExtension.get(decodedPath.slice(dot + 1))) || FALLBACK_CONTENT_TYPE;
}
