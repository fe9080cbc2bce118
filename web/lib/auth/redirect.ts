/**
 * Makes a `redirect_url` value safe to follow: a path on this site (starting
 * with "/" but not "//") is kept; an absolute address of the page's own origin
 * is reduced to its path, query and fragment; anything else becomes "/".
 */
export function sanitizeRedirect(value: string | null | undefined, ownOrigin: string): string {
  if (!value) return "/";
  if (value.startsWith("/")) {
    return value.startsWith("//") || value.startsWith("/\\") ? "/" : value;
  }
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return "/";
  }
  if (url.origin !== ownOrigin || url.origin === "null") return "/";
  return `${url.pathname}${url.search}${url.hash}`;
}

/** The sign-in address that brings the user back to `pathAndQuery` afterwards. */
export function signInAddressFor(pathAndQuery: string): string {
  return `/sign-in?redirect_url=${encodeURIComponent(pathAndQuery)}`;
}

export const AUTH_ROUTES = ["/sign-in", "/sign-up", "/sso", "/reset-password"];

export function isAuthRoute(pathname: string): boolean {
  return AUTH_ROUTES.some((route) => pathname === route || pathname.startsWith(`${route}/`));
}
