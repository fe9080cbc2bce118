import { Hono } from "hono";
import { z } from "zod";
import type { Services } from "../../services.js";
import { errorBody } from "../../lib/errors.js";
import { jsonBody } from "../../lib/validate.js";
import { remoteAddress } from "../../lib/client-address.js";
import { adaptResponse, ticketAsCookie } from "../../auth/cookieless.js";
import { accountHandlers } from "./auth.handlers.js";

/**
 * The authentication service: Better Auth under /api/auth, wrapped so that clients without cookies
 * (the desktop shell) can finish a second-factor sign-in with a ticket, plus the few account
 * endpoints the pages call that Better Auth has no exact equivalent for.
 */
export function authRoutes(services: Services) {
  const app = new Hono();
  const { auth } = services;
  const account = accountHandlers(services);

  // Finishes a social sign-in started from the desktop program: the system browser lands here with
  // the session cookie and is sent on to the program's own link with the token (or the error).
  app.get("/native-redirect", async (c) => {
    const target = await account.nativeRedirect(c.req.raw.headers, c.req.query("destination") ?? "", c.req.query("error"));
    return c.redirect(target, 302);
  });

  app.post("/verify-identity", async (c) => {
    const { password } = await jsonBody(c, z.object({ password: z.string().max(1024) }));
    const r = await account.verifyIdentity(c.req.raw.headers, password);
    if ("retryAfter" in r) {
      c.header("X-Retry-After", String(r.retryAfter));
      return c.json(errorBody("TOO_MANY_REQUESTS", "Too many requests. Please try again later."), 429);
    }
    return c.json(r);
  });

  app.post("/set-password", async (c) => {
    const { newPassword } = await jsonBody(c, z.object({ newPassword: z.string().max(1024) }));
    return c.json(await account.setPassword(c.req.raw.headers, newPassword));
  });

  app.get("/my-sessions", async (c) => c.json(await account.sessions(c.req.raw.headers)));

  app.post("/revoke-my-session", async (c) => {
    const { id } = await jsonBody(c, z.object({ id: z.string().min(1).max(200) }));
    return c.json(await account.revokeSession(c.req.raw.headers, id));
  });

  app.post("/my-api-key/create", async (c) => {
    const { name } = await jsonBody(c, z.object({ name: z.string().trim().min(1).max(32) }));
    return c.json(await account.createApiKey(c.req.raw.headers, name));
  });

  app.on(["GET", "POST"], "/*", async (c) => {
    const headers = new Headers(c.req.raw.headers);
    // Rate limits are kept per client address: take it from the socket, never from the client.
    headers.set("x-forwarded-for", remoteAddress(c));
    ticketAsCookie(headers);
    await account.passIdentityState(c.req.method, headers);
    const path = c.req.path.replace(/^\/api\/auth/, "");
    const readBody = () => c.req.raw.clone().json().catch(() => null);
    const answer = await account.confirmingIdentity(path, headers, readBody, () => auth.handler(new Request(c.req.raw, { headers })));
    return adaptResponse(answer);
  });

  return app;
}
