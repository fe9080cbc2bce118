import type { MiddlewareHandler } from "hono";
import type { Auth } from "../auth/auth.js";
import { ApiError } from "./errors.js";
import type { AppEnv } from "./context.js";

/**
 * Resolves the user from the bearer token (the desktop shell), the session cookie (browser mode) or
 * an API key; answers 401 with the error body when none is valid.
 */
export function requireUser(auth: Auth): MiddlewareHandler<AppEnv> {
  return async (c, next) => {
    const session = await auth.api.getSession({ headers: c.req.raw.headers }).catch(() => null);
    if (!session?.user) throw new ApiError(401, "UNAUTHORIZED", "Authentication required");
    c.set("userId", session.user.id);
    await next();
  };
}
