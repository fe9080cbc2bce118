// Sensitive changes need a session whose user has just confirmed who they are: a stolen session
// token alone must not be enough to mint API keys, link services, change the password or the
// e-mail address, switch two-factor sign-in or close the account. A confirmation (the password,
// an authenticator or backup code, or a code mailed to the account's address) marks the session
// for a few minutes; the mark lives in the database so that every instance of the service sees it.
import type { BetterAuthPlugin } from "better-auth";
import { APIError, createAuthMiddleware } from "better-auth/api";
import type { Kysely } from "kysely";
import { randomBytes } from "node:crypto";
import { ApiError } from "../lib/errors.js";

/** How long a confirmation lasts. */
export const CONFIRMATION_MINUTES = 10;

export const IDENTITY_REQUIRED = "IDENTITY_VERIFICATION_REQUIRED";
const IDENTITY_REQUIRED_MESSAGE = "Confirm your password to continue";
const IDENTITY_REQUIRED_DETAIL = `Confirm your identity first; a confirmation lasts ${CONFIRMATION_MINUTES} minutes`;

/** Better Auth's endpoints that change who can get into the account, and how. */
export const SENSITIVE_AUTH_PATHS: ReadonlySet<string> = new Set([
  "/api-key/create",
  "/api-key/update",
  "/change-password",
  "/set-password",
  "/change-email",
  "/email-otp/request-email-change",
  "/email-otp/change-email",
  "/delete-user",
  "/two-factor/enable",
  "/two-factor/disable",
  "/two-factor/generate-backup-codes",
  "/passkey/verify-registration",
  "/passkey/delete-passkey",
  "/link-social",
  "/unlink-account",
]);

/** Marks the session as confirmed for the next few minutes; forgets lapsed marks on the way. */
export async function confirmIdentity(db: Kysely<any>, session: { id: string; userId: string }, now = Date.now()) {
  const until = new Date(now + CONFIRMATION_MINUTES * 60_000).toISOString();
  await db.deleteFrom("identity_confirmations").where("confirmed_until", "<=", new Date(now).toISOString()).execute();
  await db
    .insertInto("identity_confirmations")
    .values({ session_id: session.id, user_id: session.userId, confirmed_until: until })
    .onConflict((oc) => oc.column("session_id").doUpdateSet({ user_id: session.userId, confirmed_until: until }))
    .execute();
}

/** Whether the session confirmed its user's identity recently enough. */
export async function identityConfirmed(db: Kysely<any>, sessionId: string, now = Date.now()): Promise<boolean> {
  const row = await db
    .selectFrom("identity_confirmations")
    .select("session_id")
    .where("session_id", "=", sessionId)
    .where("confirmed_until", ">", new Date(now).toISOString())
    .executeTakeFirst();
  return row !== undefined;
}

/** The service's refusal of a sensitive change made without a recent confirmation. */
export const identityRequired = () => new ApiError(403, IDENTITY_REQUIRED, IDENTITY_REQUIRED_MESSAGE, IDENTITY_REQUIRED_DETAIL);

// Whether the session of a request to Better Auth has confirmed its identity is looked up by the
// service's own wrapper around Better Auth (which resolves the session exactly as the endpoint
// will, bearer token included) and handed on in this header, whose value no client can know.
const CHECK_HEADER = "x-tarvine-identity-check";
const checkSecret = randomBytes(24).toString("hex");
export type IdentityState = "confirmed" | "unconfirmed" | "signed-out";

/** Puts the request's identity state on the headers sent on to Better Auth, replacing any a client sent. */
export function passIdentityState(headers: Headers, state: IdentityState) {
  headers.set(CHECK_HEADER, `${checkSecret} ${state}`);
}

/**
 * Refuses Better Auth's sensitive endpoints to sessions without a recent confirmation. The hook
 * matches the endpoint Better Auth itself resolved, so no spelling of its path slips past; requests
 * made by the service's own code (no HTTP request) are checked by that code.
 */
export function identityCheckPlugin(): BetterAuthPlugin {
  return {
    id: "identity-check",
    hooks: {
      before: [
        {
          matcher: (ctx) => Boolean(ctx.request) && SENSITIVE_AUTH_PATHS.has(ctx.path ?? ""),
          handler: createAuthMiddleware(async (ctx) => {
            const state = ctx.request?.headers.get(CHECK_HEADER);
            if (state === `${checkSecret} confirmed`) return;
            if (state === `${checkSecret} signed-out`) throw new APIError("UNAUTHORIZED", { code: "UNAUTHORIZED", message: "Authentication required" });
            throw new APIError("FORBIDDEN", { code: IDENTITY_REQUIRED, message: IDENTITY_REQUIRED_MESSAGE, detail: IDENTITY_REQUIRED_DETAIL });
          }),
        },
      ],
    },
  };
}
