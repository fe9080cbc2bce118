// Which exported page an address opens. Dynamic routes are exported once,
// under the placeholder, and every id gets that one document and payload;
// the page reads its id from the address. Going from one id of such a page to
// another (one feed to the next) therefore needs no payload: changing the
// address is enough, and the page follows it.

/** Dynamic pages, with "*" for the id (always the second path component). */
export const DYNAMIC_PAGES: readonly string[] = [
  "articles/*",
  "feeds/*",
  "feeds/*/read",
  "feeds/*/unread",
  "folders/*",
  "folders/*/read",
  "folders/*/unread",
  "imports/*",
  "inbox/*",
  "podcasts/*",
  "tags/*",
  "tags/*/read",
  "tags/*/unread",
  "webhooks/*",
];

/** Static pages in a dynamic page's place: these addresses are pages of their own, not ids. */
export const STATIC_PAGES_BESIDE_DYNAMIC: readonly string[] = ["inbox/search", "podcasts/saved"];

function segmentsOf(pathname: string): string[] {
  return pathname.split("/").filter((segment) => segment !== "");
}

/** The dynamic page `pathname` opens ("feeds/*\/read"), or null for a static page or no page. */
export function dynamicPageOf(pathname: string): string | null {
  const segments = segmentsOf(pathname);
  if (segments.length < 2) return null;
  if (STATIC_PAGES_BESIDE_DYNAMIC.includes(segments.join("/"))) return null;
  const template = [segments[0], "*", ...segments.slice(2)].join("/");
  return DYNAMIC_PAGES.includes(template) ? template : null;
}

/**
 * Whether going from `from` to `to` stays on the same exported document, so
 * only the address (its id, query or fragment) changes.
 */
export function staysOnExportedPage(from: string, to: string): boolean {
  const page = dynamicPageOf(from);
  return page !== null && page === dynamicPageOf(to);
}
