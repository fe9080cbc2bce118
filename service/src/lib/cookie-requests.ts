import type { MiddlewareHandler } from "hono";
import { ApiError } from "./errors.js";

const SAFE_METHODS = new Set(["GET", "HEAD", "OPTIONS"]);
/** What the pages send: JSON, and multipart for file uploads (the subscription-list import). */
const COOKIE_BODY_TYPES = new Set(["application/json", "multipart/form-data"]);

/**
 * A browser attaches the session cookie to a request whichever site started it, so a change made
 * with a cookie must come from the app's own pages: the `Origin` is one of `ownOrigins` (or,
 * without a usable `Origin`, the browser says `Sec-Fetch-Site: same-origin`), and a body is JSON or
 * a multipart upload, never the plain text or form fields a foreign page can post without asking.
 * Requests without cookies (bearer tokens, API keys) carry no ambient credential and pass as they
 * are. A read sent by another origin goes on without its cookie: the desktop page's origins may read
 * answers (CORS, with credentials, for its bearer token), and a page served on the same loopback
 * address is the same site to the browser, which would attach the session cookie to its fetch.
 */
export function cookieRequestsFromOwnPages(ownOrigins: readonly string[]): MiddlewareHandler {
  const trusted = new Set(ownOrigins);
  return async (c, next) => {
    if (!c.req.header("cookie")) return next();
    const origin = c.req.header("origin");
    if (SAFE_METHODS.has(c.req.method)) {
      if (origin !== undefined && !trusted.has(origin)) c.req.raw = withoutCookie(c.req.raw);
      return next();
    }
    const sameOrigin =
      origin && origin !== "null" ? trusted.has(origin) : c.req.header("sec-fetch-site") === "same-origin";
    if (!sameOrigin) {
      throw new ApiError(403, "CROSS_SITE_REQUEST", "This request did not come from Tarvine's own pages", `Origin ${origin ?? "missing"} may not send signed-in changes`);
    }
    const length = c.req.header("content-length");
    const hasBody = length !== undefined ? Number(length) > 0 : c.req.raw.body !== null;
    const type = (c.req.header("content-type") ?? "").split(";")[0].trim().toLowerCase();
    if (hasBody && !COOKIE_BODY_TYPES.has(type)) {
      throw new ApiError(415, "UNSUPPORTED_MEDIA_TYPE", "Send the body as JSON", `Content type ${type || "missing"} is not accepted with a session cookie`);
    }
    return next();
  };
}

/** The same body-less request (a read) without its cookies. */
function withoutCookie(request: Request): Request {
  const headers = new Headers(request.headers);
  headers.delete("cookie");
  return new Request(request.url, { method: request.method, headers, signal: request.signal });
}
