import { Hono } from "hono";
import { z } from "zod";
import type { Services } from "../../lib/context.js";
import { ApiError, errorBody } from "../../lib/errors.js";
import { jsonBody } from "../../lib/validate.js";
import { remoteAddress } from "../../lib/client-address.js";
import { adaptResponse, isAllowedDestination, readCookie, SESSION_COOKIE } from "../../auth/cookieless.js";
import { memoryRateLimitStore } from "../../auth/rate-limit.js";


/**
 * The authentication service: Better Auth under /api/auth, wrapped so that clients without cookies
 * (the desktop shell) can finish a second-factor sign-in with a ticket, plus the few account
 * endpoints the pages call that Better Auth has no exact equivalent for.
 */
export function authRoutes({ auth, settings }: Services) {
  const app = new Hono();
  // Checking a password is as much a guess at it as signing in is, so it shares sign-in's budget.
  // Counted per account: whoever holds a session must not be able to guess its password freely.
  const identityChecks = memoryRateLimitStore();
  const identityRule = { window: settings.rateLimit.window, max: settings.rateLimit.signInMax };

  async function sessionOf(headers: Headers) {
    const s = await auth.api.getSession({ headers }).catch(() => null);
    if (!s?.user) throw new ApiError(401, "UNAUTHORIZED", "Authentication required");
    return s;
  }

  // Finishes a social sign-in started from the desktop program: the system browser lands here with
  // the session cookie and is sent on to the program's own link with the token (or the error).
  app.get("/native-redirect", async (c) => {
    const destination = c.req.query("destination") ?? "";
    if (!isAllowedDestination(destination, settings.corsOrigins)) {
      throw new ApiError(400, "INVALID_DESTINATION", "Destination not allowed");
    }
    const target = new URL(destination);
    const err = c.req.query("error");
    const session = err ? null : await auth.api.getSession({ headers: c.req.raw.headers }).catch(() => null);
    const token = session ? readCookie(c.req.header("cookie") ?? "", SESSION_COOKIE) : null;
    if (token) target.searchParams.set("token", token);
    else target.searchParams.set("error", err ?? "unable_to_create_session");
    return c.redirect(target.toString(), 302);
  });

  app.post("/verify-identity", async (c) => {
    const { password } = await jsonBody(c, z.object({ password: z.string().max(1024) }));
    const { user } = await sessionOf(c.req.raw.headers);
    if (settings.rateLimit.enabled) {
      const { allowed, retryAfter } = await identityChecks.consume(`verify-identity:${user.id}`, identityRule);
      if (!allowed) {
        c.header("X-Retry-After", String(retryAfter));
        return c.json(errorBody("TOO_MANY_REQUESTS", "Too many requests. Please try again later."), 429);
      }
    }
    // The identity dialog shows this answer's `error` as it is, so here it carries the text.
    if (!password) return c.json(errorBody("Please enter your password", "Please enter your password"), 400);
    try {
      await auth.api.verifyPassword({ headers: c.req.raw.headers, body: { password } });
    } catch {
      return c.json(errorBody("Invalid password", "Invalid password"), 400);
    }
    return c.json({ status: true });
  });

  // Better Auth offers setting a first password only to server code: accounts made through a
  // passkey, a linked account or an e-mail code set one here. An existing password is changed
  // with the current one instead, never overwritten.
  app.post("/set-password", async (c) => {
    const { newPassword } = await jsonBody(c, z.object({ newPassword: z.string().max(1024) }));
    await sessionOf(c.req.raw.headers);
    await auth.api.setPassword({ headers: c.req.raw.headers, body: { newPassword } });
    return c.json({ status: true });
  });

  app.get("/my-sessions", async (c) => {
    const current = await sessionOf(c.req.raw.headers);
    const sessions = await auth.api.listSessions({ headers: c.req.raw.headers });
    return c.json(
      sessions.map((s) => ({
        id: s.id,
        isCurrent: s.id === current.session.id,
        updatedAt: s.updatedAt,
        createdAt: s.createdAt,
        userAgent: s.userAgent ?? null,
        ipAddress: s.ipAddress ?? null,
      })),
    );
  });

  app.post("/revoke-my-session", async (c) => {
    const { id } = await jsonBody(c, z.object({ id: z.string().min(1).max(200) }));
    const current = await sessionOf(c.req.raw.headers);
    if (id === current.session.id) throw new ApiError(400, "BAD_REQUEST", "Use sign-out to end the current session");
    const sessions = await auth.api.listSessions({ headers: c.req.raw.headers });
    const target = sessions.find((s) => s.id === id);
    if (!target) throw new ApiError(404, "NOT_FOUND", "Session not found");
    await auth.api.revokeSession({ headers: c.req.raw.headers, body: { token: target.token } });
    return c.json({ status: true });
  });

  app.post("/my-api-key/create", async (c) => {
    const { name } = await jsonBody(c, z.object({ name: z.string().trim().min(1).max(32) }));
    const s = await sessionOf(c.req.raw.headers);
    const key = await auth.api.createApiKey({ body: { name, userId: s.user.id } });
    return c.json(key);
  });

  app.on(["GET", "POST"], "/*", async (c) => {
    const headers = new Headers(c.req.raw.headers);
    // Rate limits are kept per client address: take it from the socket, never from the client.
    headers.set("x-forwarded-for", remoteAddress(c));
    const ticket = headers.get("x-two-factor-ticket");
    if (ticket && /^[A-Za-z0-9%._\-~+/=]+$/.test(ticket)) {
      const cookie = headers.get("cookie");
      const add = `better-auth.two_factor=${ticket}`;
      headers.set("cookie", cookie ? `${cookie}; ${add}` : add);
    }
    return adaptResponse(await auth.handler(new Request(c.req.raw, { headers })));
  });

  return app;
}
