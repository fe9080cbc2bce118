import type { MiddlewareHandler } from "hono";
import type { Auth } from "../auth/auth.js";
import { ApiError } from "./errors.js";
import type { AppEnv } from "./context.js";

/**
 * Whose bearer token is whose, remembered for a few seconds: the desktop shell sends the same
 * token with every request, and looking the session up costs more than most reading answers.
 * Every change made through the authentication routes (sign-out, revoking a session, a new
 * password) forgets everything, and a lookup that was under way while that happened is not
 * remembered, so a revoked token stops working at once; a session that simply expires is
 * believed for at most `ttlMs` longer.
 */
export class SessionCache {
  readonly #entries = new Map<string, { userId: string; until: number }>();
  #generation = 0;

  constructor(
    private readonly ttlMs = 5_000,
    private readonly now: () => number = Date.now,
    private readonly maxEntries = 10_000,
  ) {}

  /** Where a lookup starts; pass it to `remember` so that a forget in between wins. */
  get generation(): number {
    return this.#generation;
  }

  userFor(token: string): string | undefined {
    const entry = this.#entries.get(token);
    if (!entry) return undefined;
    if (entry.until <= this.now()) {
      this.#entries.delete(token);
      return undefined;
    }
    return entry.userId;
  }

  remember(token: string, userId: string, expiresAt: Date, generation: number): void {
    if (generation !== this.#generation) return;
    if (this.#entries.size >= this.maxEntries) this.#entries.clear();
    const until = Math.min(this.now() + this.ttlMs, expiresAt.getTime());
    this.#entries.set(token, { userId, until });
  }

  forgetAll(): void {
    this.#generation++;
    this.#entries.clear();
  }
}

/** The session the request's headers carry (token, cookie or API key); 401 when there is none. */
export async function signedInSession(auth: Auth, headers: Headers) {
  const session = await auth.api.getSession({ headers }).catch(() => null);
  if (!session?.user) throw new ApiError(401, "UNAUTHORIZED", "Authentication required");
  return session;
}

/**
 * Resolves the user from the bearer token (the desktop shell), the session cookie (browser mode) or
 * an API key; answers 401 with the error body when none is valid. Bearer tokens are remembered in
 * `cache` when one is given.
 */
export function requireUser(auth: Auth, cache?: SessionCache): MiddlewareHandler<AppEnv> {
  return async (c, next) => {
    const authorization = c.req.header("authorization");
    const bearer = authorization?.startsWith("Bearer ") ? authorization : undefined;
    const known = bearer && cache?.userFor(bearer);
    if (known) {
      c.set("userId", known);
      await next();
      return;
    }
    const generation = cache?.generation ?? 0;
    const session = await signedInSession(auth, c.req.raw.headers);
    if (bearer && cache) cache.remember(bearer, session.user.id, new Date(session.session.expiresAt), generation);
    c.set("userId", session.user.id);
    await next();
  };
}

/** Forgets every remembered session once a change through the authentication routes is done. */
export function forgetSessionsAfterChanges(cache: SessionCache): MiddlewareHandler<AppEnv> {
  return async (c, next) => {
    try {
      await next();
    } finally {
      if (c.req.method !== "GET" && c.req.method !== "HEAD" && c.req.method !== "OPTIONS") cache.forgetAll();
    }
  };
}
