// The addresses that lead to Discover: the one every "Add" entry, the
// discover shortcut and its window event share, and the one a /subscribe
// hand-off link is turned into.

export interface DiscoverDetail {
  folderId?: unknown;
  source?: unknown;
}

/** The window event that opens Discover, optionally with a `DiscoverDetail`. */
export const OPEN_DISCOVER_EVENT = "tarvine:open-discover";

/**
 * `/discover` with the folder and source to subscribe into; with `openSearch`
 * (the keyboard and the "Add" entries) straight into its search field, where
 * a pasted address starts the subscribe flow.
 */
export function discoverAddress(detail: DiscoverDetail | null | undefined, openSearch: boolean): string {
  const params = new URLSearchParams();
  const text = (value: unknown) => (typeof value === "string" || typeof value === "number" ? String(value) : "");
  const folderId = text(detail?.folderId);
  const source = text(detail?.source);
  if (folderId) params.set("folderId", folderId);
  if (source) params.set("source", source);
  if (openSearch) params.set("search", "1");
  const query = params.toString();
  return query ? `/discover?${query}` : "/discover";
}

/** Asks a Discover screen already on view to open its search field. */
export const DISCOVER_SEARCH_EVENT = "tarvine:discover-search";

/**
 * On Discover itself a link or a push to its own address reloads nothing, so
 * the screen is asked to open its search instead. True when it was asked.
 */
export function openSearchInPlace(): boolean {
  if (window.location.pathname.replace(/\/+$/, "") !== "/discover") return false;
  window.dispatchEvent(new Event(DISCOVER_SEARCH_EVENT));
  return true;
}

/**
 * The discovery address for a /subscribe hand-off link: `url`, `outlet` or
 * `podcast` (the first present), plus `source` and any `utm_*` keys.
 */
export function discoverAddressFor(search: string): string {
  const input = new URLSearchParams(search);
  const output = new URLSearchParams();
  for (const key of ["url", "outlet", "podcast"]) {
    const value = input.get(key);
    if (value) {
      output.set(key, value);
      break;
    }
  }
  for (const [key, value] of input) {
    if (key === "source" || key.startsWith("utm_")) output.append(key, value);
  }
  const query = output.toString();
  return query ? `/discover?${query}` : "/discover";
}
