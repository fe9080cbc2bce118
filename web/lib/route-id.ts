// Dynamic routes are exported once, under the placeholder "__shell__", and
// the local server hands that one document out for every id. The page
// therefore learns its id from the address in the browser, where the
// variable part is always the second path component ("/feeds/42/read").

/** The directory name dynamic routes are exported under. */
export const SHELL_PLACEHOLDER = "__shell__";

/** The static parameters of a dynamic route: the placeholder only. */
export function shellParams<K extends string>(key: K): Record<K, string>[] {
  return [{ [key]: SHELL_PLACEHOLDER } as Record<K, string>];
}

/**
 * Returns the id carried by a dynamic route's address, or null when the
 * address has none: too few components, an escape that does not decode, or
 * the placeholder itself (the exported file opened under its own name).
 */
export function routeIdFromPathname(pathname: string | null | undefined): string | null {
  if (!pathname) return null;
  const withoutQuery = pathname.split(/[?#]/, 1)[0];
  const segments = withoutQuery.split("/").filter((segment) => segment !== "");
  const raw = segments[1];
  if (raw === undefined) return null;
  let id: string;
  try {
    id = decodeURIComponent(raw);
  } catch {
    return null;
  }
  if (id === "" || id === SHELL_PLACEHOLDER) return null;
  return id;
}
