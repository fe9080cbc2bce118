// What lets clients without cookies (the desktop program) use Better Auth: the second-factor
// ticket, the session token read from its cookie, and where such a token may be sent.
import { codeFor } from "../lib/errors.js";

const TWO_FACTOR_COOKIE = /(?:^|,\s*)([^=;,\s]*two_factor)=([^;]*)/;
export const SESSION_COOKIE = "better-auth.session_token";

/**
 * Adds the fields the pages read to Better Auth's answers: `twoFactorTicket` next to
 * `twoFactorRedirect` (the value of the second-factor cookie, which a cookie-less client sends back
 * as `x-two-factor-ticket`), and the `error`/`detail` fields of the service's error body.
 */
export async function adaptResponse(res: Response): Promise<Response> {
  const type = res.headers.get("content-type") ?? "";
  if (!type.includes("application/json")) return res;
  const needsTicket = res.status < 300 && TWO_FACTOR_COOKIE.test(res.headers.get("set-cookie") ?? "");
  if (res.status < 400 && !needsTicket) return res;
  const text = await res.text();
  let body: unknown;
  try {
    body = JSON.parse(text);
  } catch {
    return new Response(text, { status: res.status, headers: res.headers });
  }
  if (body && typeof body === "object" && !Array.isArray(body)) {
    const o = body as Record<string, unknown>;
    if (res.status >= 400) {
      o.error ??= typeof o.code === "string" ? o.code : codeFor(res.status);
      o.message ??= "Request failed";
      o.detail ??= o.message;
    } else if (o.twoFactorRedirect) {
      const m = TWO_FACTOR_COOKIE.exec(res.headers.get("set-cookie") ?? "");
      if (m) o.twoFactorTicket = m[2];
    }
  }
  const headers = new Headers(res.headers);
  // Until the second factor is given there is no session, so no token may leave.
  if ((body as { twoFactorRedirect?: boolean })?.twoFactorRedirect) headers.delete("set-auth-token");
  headers.delete("content-length");
  return new Response(JSON.stringify(body), { status: res.status, headers });
}

/** Sends a second-factor ticket given as `x-two-factor-ticket` on to Better Auth as its cookie. */
export function ticketAsCookie(headers: Headers) {
  const ticket = headers.get("x-two-factor-ticket");
  if (!ticket || !/^[A-Za-z0-9%._\-~+/=]+$/.test(ticket)) return;
  const cookie = headers.get("cookie");
  const add = `better-auth.two_factor=${ticket}`;
  headers.set("cookie", cookie ? `${cookie}; ${add}` : add);
}

export function readCookie(header: string, name: string): string | null {
  for (const part of header.split(";")) {
    const [k, ...v] = part.trim().split("=");
    if (k === name || k === `__Secure-${name}`) return v.join("=");
  }
  return null;
}

/** The desktop program's links a social sign-in started there returns to, with the token. */
export const NATIVE_SIGN_IN_LINKS = ["tarvine://auth/callback", "tarvine://auth/connect"];

/** The web app's page that finishes a sign-in in a browser. */
const SIGN_IN_COMPLETION_PATH = "/sso";

/**
 * Where a finished social sign-in may send the session's token: exactly one of the program's own
 * sign-in links, or the web app's sign-in completion page on one of the page origins the service
 * trusts. No other path of a trusted origin: the token in its address would reach whatever that
 * page loads, logs or refers to.
 */
export function isAllowedDestination(destination: string, origins: readonly string[]): boolean {
  let url: URL;
  try {
    url = new URL(destination);
  } catch {
    return false;
  }
  if (NATIVE_SIGN_IN_LINKS.includes(url.href)) return true;
  return (
    (url.protocol === "http:" || url.protocol === "https:") &&
    origins.includes(url.origin) &&
    url.pathname === SIGN_IN_COMPLETION_PATH &&
    !url.username &&
    !url.password &&
    !url.hash
  );
}
