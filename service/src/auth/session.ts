import type { MiddlewareHandler } from "hono";
import type { Kysely } from "kysely";
import type { Auth } from "./auth.js";
import { identityConfirmed, identityRequired } from "./identity-check.js";
import { ApiError } from "../lib/errors.js";
import type { AppEnv } from "../lib/app-env.js";

/** Who a request acts for: the user, and the session it came with (none for an API key). */
export interface Caller {
  userId: string;
  sessionId: string | null;
}

/**
 * Whose bearer token is whose, remembered for a few seconds: the desktop shell sends the same
 * token with every request, and looking the session up costs more than most reading answers.
 * Every change made through the authentication routes (sign-out, revoking a session, a new
 * password) forgets everything, and a lookup that was under way while that happened is not
 * remembered, so a revoked token stops working at once; a session that simply expires is
 * believed for at most `ttlMs` longer.
 */
export class SessionCache {
  readonly #entries = new Map<string, { caller: Caller; until: number }>();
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

  callerFor(token: string): Caller | undefined {
    const entry = this.#entries.get(token);
    if (!entry) return undefined;
    if (entry.until <= this.now()) {
      this.#entries.delete(token);
      return undefined;
    }
    return entry.caller;
  }

  remember(token: string, caller: Caller, expiresAt: Date, generation: number): void {
    if (generation !== this.#generation) return;
    if (this.#entries.size >= this.maxEntries) this.#entries.clear();
    const until = Math.min(this.now() + this.ttlMs, expiresAt.getTime());
    this.#entries.set(token, { caller, until });
  }

  forgetAll(): void {
    this.#generation++;
    this.#entries.clear();
  }
}

/** The session the request's headers carry (token or cookie); 401 when there is none. */
export async function signedInSession(auth: Auth, headers: Headers) {
  const session = await auth.api.getSession({ headers }).catch(() => null);
  if (!session?.user) throw new ApiError(401, "UNAUTHORIZED", "Authentication required");
  return session;
}

/** The owner of a personal API key; 401 for an unknown, disabled or expired key, 429 when it is used up. */
async function apiKeyOwner(auth: Auth, key: string): Promise<string> {
  const checked = await auth.api.verifyApiKey({ body: { key } }).catch(() => null);
  // A closed account's keys stay in Better Auth's table; they open nothing.
  if (checked?.valid && checked.key && (await (await auth.$context).internalAdapter.findUserById(checked.key.referenceId))) {
    return checked.key.referenceId;
  }
  const code = checked?.error?.code;
  if (code === "RATE_LIMITED" || code === "USAGE_EXCEEDED") throw new ApiError(429, "TOO_MANY_REQUESTS", "This API key has been used too often; try again later");
  throw new ApiError(401, "UNAUTHORIZED", "Invalid API key");
}

/**
 * Resolves the caller from the bearer token (the desktop shell), the session cookie (browser mode)
 * or a personal API key (`x-api-key`, scripts: the reading API only, never a session); answers 401
 * with the error body when none is valid. Bearer tokens are remembered in `cache` when one is given.
 */
export function requireUser(auth: Auth, cache?: SessionCache): MiddlewareHandler<AppEnv> {
  return async (c, next) => {
    const key = c.req.header("x-api-key");
    if (key) {
      c.set("userId", await apiKeyOwner(auth, key));
      c.set("sessionId", null);
      await next();
      return;
    }
    const authorization = c.req.header("authorization");
    const bearer = authorization?.startsWith("Bearer ") ? authorization : undefined;
    const known = bearer && cache?.callerFor(bearer);
    if (known) {
      c.set("userId", known.userId);
      c.set("sessionId", known.sessionId);
      await next();
      return;
    }
    const generation = cache?.generation ?? 0;
    const session = await signedInSession(auth, c.req.raw.headers);
    const caller = { userId: session.user.id, sessionId: session.session.id };
    if (bearer && cache) cache.remember(bearer, caller, new Date(session.session.expiresAt), generation);
    c.set("userId", caller.userId);
    c.set("sessionId", caller.sessionId);
    await next();
  };
}

/**
 * For the reading API's account-level actions (linking a service, deleting a webhook): only a
 * session that confirmed its user's identity in the last minutes, never an API key.
 */
export function requireConfirmedIdentity(db: Kysely<any>): MiddlewareHandler<AppEnv> {
  return async (c, next) => {
    const sessionId = c.get("sessionId");
    if (!sessionId || !(await identityConfirmed(db, sessionId))) throw identityRequired();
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
