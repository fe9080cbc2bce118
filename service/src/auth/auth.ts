import { apiKey } from "@better-auth/api-key";
import { passkey } from "@better-auth/passkey";
import { betterAuth } from "better-auth";
import { getMigrations } from "better-auth/db/migration";
import { bearer, emailOTP, twoFactor } from "better-auth/plugins";
import type { Kysely } from "kysely";
import { isIP } from "node:net";
import type { DatabaseTarget } from "../db/database.js";
import type { Settings } from "../env.js";
import { SecretHashes } from "../lib/keys.js";
import { hashedSessionTokenAdapter } from "./hashed-session-tokens.js";
import type { Mailbox } from "./mailbox.js";
import { rateLimitStore } from "./rate-limit.js";
import { API_KEY_RATE_LIMIT } from "../lib/api-key-budget.js";
import { identityCheckPlugin } from "./identity-check.js";

/** Better Auth shares the service's Kysely instance; `kind` tells it which SQL and column types to use. */
export function authOptions(settings: Settings, db: Kysely<any>, kind: DatabaseTarget["kind"], mailbox: Mailbox) {
  const origin = new URL(settings.publicOrigin);
  // What is only ever compared is stored as a keyed hash: one-time codes, and the identifiers of
  // pending verifications (two-factor tickets, trusted devices, the addresses codes went to).
  const hashes = new SecretHashes(settings.authSecret);
  const hashCode = async (code: string) => hashes.code(code);
  return {
    appName: "Tarvine",
    baseURL: settings.publicOrigin,
    basePath: "/api/auth",
    secret: settings.authSecret,
    database: { db, type: kind },
    trustedOrigins: [...settings.corsOrigins, "tarvine://"],
    emailAndPassword: {
      enabled: true,
      requireEmailVerification: true,
      minPasswordLength: 8,
    },
    emailVerification: { autoSignInAfterVerification: true },
    verification: { storeIdentifier: { hash: async (identifier: string) => hashes.identifier(identifier) } },
    user: {
      changeEmail: { enabled: true },
      deleteUser: {
        enabled: true,
        // The reading data is ours, not Better Auth's: remove it with the account.
        afterDelete: async (user: { id: string }) => {
          await deleteReadingData(db, user.id);
        },
      },
    },
    session: {
      // The desktop page re-queries the session every 45 s; refresh the expiry at most daily.
      expiresIn: 60 * 60 * 24 * 30,
      updateAge: 60 * 60 * 24,
    },
    rateLimit: {
      enabled: settings.rateLimit.enabled,
      window: settings.rateLimit.window,
      max: settings.rateLimit.max,
      customStorage: rateLimitStore(db),
      customRules: {
        "/sign-in/email": { window: settings.rateLimit.window, max: settings.rateLimit.signInMax },
        "/sign-up/email": { window: settings.rateLimit.window, max: settings.rateLimit.signInMax },
        "/email-otp/send-verification-otp": { window: settings.rateLimit.window, max: settings.rateLimit.signInMax },
        // Takes the password too: without this a session could test guesses at the general rate.
        "/delete-user": { window: settings.rateLimit.window, max: settings.rateLimit.signInMax },
        // Authenticator and backup codes are guessed as passwords are: the same budget, one that the
        // settings (and the tests) control, instead of the plugin's fixed three per ten seconds.
        "/two-factor/*": { window: settings.rateLimit.window, max: settings.rateLimit.signInMax },
      },
    },
    advanced: {
      // Every client is on loopback; without this all would share one rate-limit bucket keyed on a
      // missing forwarded address, which is what we want locally anyway.
      ipAddress: { ipAddressHeaders: ["x-forwarded-for"] },
    },
    plugins: [
      bearer(),
      emailOTP({
        otpLength: 6,
        expiresIn: 600,
        sendVerificationOnSignUp: true,
        overrideDefaultEmailVerification: true,
        rateLimit: { window: settings.rateLimit.window, max: settings.rateLimit.signInMax },
        changeEmail: { enabled: true },
        storeOTP: { hash: hashCode },
        async sendVerificationOTP({ email, otp, type }) {
          mailbox.deliver(email, type, otp);
        },
      }),
      // Accounts that sign in with a passkey or a linked account have no password to confirm with;
      // whoever has one must still give it.
      // The authenticator secret and backup codes are stored encrypted with the signing secret.
      twoFactor({ issuer: "Tarvine", allowPasswordless: true, backupCodeOptions: { storeBackupCodes: "encrypted" }, otpOptions: { storeOTP: { hash: hashCode } } }),
      // Passkeys cannot be bound to an IP address; the desktop page runs on localhost, so that is
      // the relying party whichever loopback address the service itself listens on.
      passkey({ rpID: isIP(origin.hostname) ? "localhost" : origin.hostname, rpName: "Tarvine", origin: [settings.publicOrigin, ...settings.corsOrigins] }),
      // A key is checked by the reading API itself (requireUser) and is never a session: it cannot
      // reach the authentication endpoints, list sessions, mint keys or change the account.
      apiKey({ enableSessionForAPIKeys: false, defaultPrefix: "tvk_", rateLimit: API_KEY_RATE_LIMIT }),
      identityCheckPlugin(),
    ],
  };
}

/** Everything of one user in the reading tables; items and feeds are shared and stay. */
export async function deleteReadingData(db: Kysely<any>, userId: string) {
  await db.transaction().execute(async (tx) => {
    for (const table of ["playback_queue", "item_tags", "user_items", "feed_counts", "tags", "saved_searches", "preferences", "opml_jobs", "webhooks", "integrations", "subscriptions", "folders"]) {
      await tx.deleteFrom(table).where("user_id", "=", userId).execute();
    }
  });
}

export function createAuth(settings: Settings, db: Kysely<any>, kind: DatabaseTarget["kind"], mailbox: Mailbox) {
  const hashes = new SecretHashes(settings.authSecret);
  // Better Auth's migrator reads the plain `{db, type}` of authOptions; sessions go through this.
  return betterAuth({ ...authOptions(settings, db, kind, mailbox), database: hashedSessionTokenAdapter(db, kind, (token) => hashes.sessionToken(token)) });
}

export type Auth = ReturnType<typeof createAuth>;

/** Creates or updates Better Auth's own tables. */
export async function migrateAuthTables(settings: Settings, db: Kysely<any>, kind: DatabaseTarget["kind"], mailbox: Mailbox) {
  const { runMigrations } = await getMigrations(authOptions(settings, db, kind, mailbox) as any);
  await runMigrations();
}
