import type { MiddlewareHandler } from "hono";

/**
 * The policy of every answer that carries content from elsewhere (relayed pictures, previews,
 * feeds, audio, exports): opened as a document on the service's origin it runs in a sandbox with
 * a unique origin and no script, whatever its type (an SVG opened on its own, say), and loads
 * nothing but inline styles and data: pictures. The same policy as the desktop program's relays.
 */
export const RELAYED_CONTENT_POLICY = "default-src 'none'; img-src data:; style-src 'unsafe-inline'; sandbox";

/**
 * The demo library's article pages: written to look like a site's, with their own pictures,
 * media and styles, but one of them carries hostile markup, so no script and no same origin.
 */
export const DEMO_PAGE_POLICY = "default-src 'none'; img-src 'self' data:; media-src 'self'; style-src 'self' 'unsafe-inline'; sandbox";

/** No answer of the service is ever sniffed into another type than the one it names. */
export function noSniff(): MiddlewareHandler {
  return async (c, next) => {
    await next();
    c.res.headers.set("x-content-type-options", "nosniff");
  };
}

/**
 * Gives the answers below it `policy` as their Content-Security-Policy, unless the route chose a
 * stricter or more fitting one itself (a demo article page).
 */
export function contentPolicy(policy = RELAYED_CONTENT_POLICY): MiddlewareHandler {
  return async (c, next) => {
    await next();
    if (!c.res.headers.has("content-security-policy")) c.res.headers.set("content-security-policy", policy);
  };
}
