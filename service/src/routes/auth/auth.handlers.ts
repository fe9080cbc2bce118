import type { Services } from "../../services.js";
import { ownPageOrigins } from "../../env.js";
import { ApiError } from "../../lib/errors.js";
import { signedInSession } from "../../auth/session.js";
import { isAllowedDestination, readCookie, SESSION_COOKIE } from "../../auth/cookieless.js";
import { revokeSessionById } from "../../auth/hashed-session-tokens.js";
import { rateLimitStore } from "../../auth/rate-limit.js";
import { confirmIdentity, identityConfirmed, identityRequired, passIdentityState } from "../../auth/identity-check.js";

/**
 * Better Auth's own checks that the page's identity dialog uses besides the password: the
 * authenticator or a backup code (two-factor accounts), and a code mailed to the account's address
 * (accounts without a password). Passed by a signed-in session, each confirms its user.
 */
const IDENTITY_CHECKS = new Set(["/two-factor/verify-totp", "/two-factor/verify-backup-code", "/email-otp/check-verification-otp"]);

/**
 * The account endpoints the pages call beside Better Auth's own. Each acts for the session the
 * request's headers carry.
 */
export function accountHandlers({ auth, settings, db }: Pick<Services, "auth" | "settings" | "db">) {
  // Checking a password is as much a guess at it as signing in is, so it shares sign-in's budget.
  // Counted per account: whoever holds a session must not be able to guess its password freely.
  const identityChecks = rateLimitStore(db);
  const identityRule = { window: settings.rateLimit.window, max: settings.rateLimit.signInMax };

  const sessionOf = (headers: Headers) => signedInSession(auth, headers);
  /** The signed-in session, refused unless it confirmed its user's identity in the last minutes. */
  const confirmedSessionOf = async (headers: Headers) => {
    const s = await sessionOf(headers);
    if (!(await identityConfirmed(db, s.session.id))) throw identityRequired();
    return s;
  };

  return {
    /**
     * Where a social sign-in started from the desktop program ends: the program's own link with the
     * session's token, or with the error the sign-in gave.
     */
    async nativeRedirect(headers: Headers, destination: string, error: string | undefined): Promise<string> {
      // The sign-in completion page of the service's own pages only: a page on the desktop
      // program's port may be anybody's, and the browser's cookie would hand it the token.
      if (!isAllowedDestination(destination, ownPageOrigins(settings))) {
        throw new ApiError(400, "INVALID_DESTINATION", "Destination not allowed");
      }
      const target = new URL(destination);
      const session = error ? null : await auth.api.getSession({ headers }).catch(() => null);
      const token = session ? readCookie(headers.get("cookie") ?? "", SESSION_COOKIE) : null;
      if (token) target.searchParams.set("token", token);
      else target.searchParams.set("error", error ?? "unable_to_create_session");
      return target.toString();
    },

    /** Checks the session's password; answers how long to wait instead when checked too often. */
    async verifyIdentity(headers: Headers, password: string): Promise<{ status: true } | { retryAfter: number | null }> {
      const { user, session } = await sessionOf(headers);
      if (settings.rateLimit.enabled) {
        const { allowed, retryAfter } = await identityChecks.consume(`verify-identity:${user.id}`, identityRule);
        if (!allowed) return { retryAfter };
      }
      // The identity dialog shows this answer's `error` as it is, so here it carries the text.
      if (!password) throw new ApiError(400, "Please enter your password", "Please enter your password");
      try {
        await auth.api.verifyPassword({ headers, body: { password } });
      } catch {
        throw new ApiError(400, "Invalid password", "Invalid password");
      }
      await confirmIdentity(db, { id: session.id, userId: user.id });
      return { status: true };
    },

    // Better Auth offers setting a first password only to server code: accounts made through a
    // passkey, a linked account or an e-mail code set one here. An existing password is changed
    // with the current one instead, never overwritten.
    async setPassword(headers: Headers, newPassword: string) {
      await confirmedSessionOf(headers);
      await auth.api.setPassword({ headers, body: { newPassword } });
      return { status: true };
    },

    async sessions(headers: Headers) {
      const current = await sessionOf(headers);
      const sessions = await auth.api.listSessions({ headers });
      return sessions.map((s) => ({
        id: s.id,
        isCurrent: s.id === current.session.id,
        updatedAt: s.updatedAt,
        createdAt: s.createdAt,
        userAgent: s.userAgent ?? null,
        ipAddress: s.ipAddress ?? null,
      }));
    },

    async revokeSession(headers: Headers, id: string) {
      const current = await sessionOf(headers);
      if (id === current.session.id) throw new ApiError(400, "BAD_REQUEST", "Use sign-out to end the current session");
      const sessions = await auth.api.listSessions({ headers });
      const target = sessions.find((s) => s.id === id);
      if (!target) throw new ApiError(404, "NOT_FOUND", "Session not found");
      // Listed sessions carry only the hash of their token: they are ended by id.
      await revokeSessionById(await auth.$context, current.user.id, target.id);
      return { status: true };
    },

    async createApiKey(headers: Headers, name: string) {
      const s = await confirmedSessionOf(headers);
      return auth.api.createApiKey({ body: { name, userId: s.user.id } });
    },

    /**
     * Tells Better Auth (on the headers passed on to it) whether the request's session confirmed its
     * identity recently, for the sensitive endpoints to check. Looked up only for signed-in changes.
     */
    async passIdentityState(method: string, headers: Headers) {
      const signedIn = method === "POST" && (headers.has("authorization") || headers.has("cookie"));
      const session = signedIn ? await auth.api.getSession({ headers }).catch(() => null) : null;
      if (!session) return passIdentityState(headers, "signed-out");
      passIdentityState(headers, (await identityConfirmed(db, session.session.id)) ? "confirmed" : "unconfirmed");
    },

    /**
     * Runs one of Better Auth's requests (`run`; `readBody` reads a copy of its JSON body before);
     * when it is one of the identity checks and a signed-in session passed it, marks that session
     * confirmed. Turning two-factor sign-in on replaces the session: the one handed out in
     * `set-auth-token` is then the one marked.
     */
    async confirmingIdentity(path: string, headers: Headers, readBody: () => Promise<unknown>, run: () => Promise<Response>): Promise<Response> {
      if (!IDENTITY_CHECKS.has(path)) return run();
      const asking = await auth.api.getSession({ headers }).catch(() => null);
      const body = (await readBody()) ?? {};
      const answer = await run();
      if (!asking || !answer.ok) return answer;
      if (path === "/email-otp/check-verification-otp") {
        // Only a code the page asked for to confirm this very account's address counts.
        const { email, type } = body as { email?: unknown; type?: unknown };
        if (type !== "sign-in" || typeof email !== "string" || email.trim().toLowerCase() !== asking.user.email.toLowerCase()) return answer;
      }
      const token = answer.headers.get("set-auth-token");
      const now = token ? await auth.api.getSession({ headers: new Headers({ authorization: `Bearer ${token}` }) }).catch(() => null) : asking;
      if (now?.user.id === asking.user.id) await confirmIdentity(db, { id: now.session.id, userId: now.user.id });
      return answer;
    },
  };
}
