import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Kysely } from "kysely";
import { totp } from "../../../../contract/testing/totp.js";
import { liftDefaultApiKeyBudgets } from "../../db/migrations.js";
import { confirmByPassword, quickUser, signedInUser, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.dispose();
});

type User = Awaited<ReturnType<typeof signedInUser>>;

/** A webhook of the user's, for the deletion cases. */
async function webhookOf(u: { token: string }) {
  const made = await svc.json("POST", "/v1/webhooks", { token: u.token, body: { url: "https://hooks.example.test/in", events: ["article.new"] } });
  expect(made.status).toBe(201);
  return made.body.id as string;
}

/** An API key of the user's (made by the service's own code), for the cases that change one. */
const keys = new Map<string, string>();
async function keyOf(u: User) {
  const key = await svc.auth.api.createApiKey({ body: { name: "scripts", userId: u.userId } });
  keys.set(u.token, key.id);
  return "/api/auth/api-key/update";
}

const refusal = { error: "IDENTITY_VERIFICATION_REQUIRED", message: "Confirm your password to continue", detail: expect.any(String) };

describe("sensitive changes need a session that has just confirmed its identity", () => {
  // Each case: the request a stolen bearer token would make, and what it answers once confirmed.
  const cases: Array<[string, string, (u: User) => Promise<string> | string, (u: User) => unknown, number]> = [
    ["mint an API key", "POST", () => "/api/auth/my-api-key/create", () => ({ name: "scripts" }), 200],
    ["mint an API key through Better Auth", "POST", () => "/api/auth/api-key/create", () => ({ name: "scripts" }), 200],
    // Re-enabling a key its owner switched off, or lifting its expiry, extends what a leaked key opens.
    ["switch an API key back on", "POST", keyOf, (u) => ({ keyId: keys.get(u.token), enabled: true }), 200],
    ["lift an API key's expiry", "POST", keyOf, (u) => ({ keyId: keys.get(u.token), expiresIn: null }), 200],
    ["change the password", "POST", () => "/api/auth/change-password", (u) => ({ currentPassword: u.password, newPassword: "another long password" }), 200],
    ["set a password", "POST", () => "/api/auth/set-password", () => ({ newPassword: "another long password" }), 400],
    ["ask to change the e-mail address", "POST", () => "/api/auth/email-otp/request-email-change", () => ({ newEmail: `moved-${Date.now()}@example.test` }), 200],
    ["change the e-mail address with a code", "POST", () => "/api/auth/email-otp/change-email", () => ({ newEmail: "moved@example.test", otp: "000000" }), 400],
    ["change the e-mail address", "POST", () => "/api/auth/change-email", () => ({ newEmail: `moved-${Date.now()}@example.test` }), 200],
    ["close the account", "POST", () => "/api/auth/delete-user", (u) => ({ password: u.password }), 200],
    ["turn two-factor sign-in on", "POST", () => "/api/auth/two-factor/enable", (u) => ({ password: u.password }), 200],
    ["turn two-factor sign-in off", "POST", () => "/api/auth/two-factor/disable", (u) => ({ password: u.password }), 200],
    ["make new backup codes", "POST", () => "/api/auth/two-factor/generate-backup-codes", (u) => ({ password: u.password }), 400],
    ["register a passkey", "POST", () => "/api/auth/passkey/verify-registration", () => ({ response: {} }), 400],
    ["delete a passkey", "POST", () => "/api/auth/passkey/delete-passkey", () => ({ id: "none" }), 404],
    ["unlink a sign-in account", "POST", () => "/api/auth/unlink-account", () => ({ providerId: "credential" }), 400],
    ["link a read-later service", "POST", () => "/v1/integrations/readwise", () => ({ config: { access_token: "rw-token" } }), 201],
    ["delete a webhook", "DELETE", async (u) => `/v1/webhooks/${await webhookOf(u)}`, () => undefined, 200],
  ];

  it.each(cases)("%s", async (_what, method, pathOf, bodyOf, confirmedStatus) => {
    const u = await signedInUser(svc);
    const path = await pathOf(u);
    const before = await svc.json(method, path, { token: u.token, body: bodyOf(u) });
    expect(before.status).toBe(403);
    expect(before.body).toMatchObject(refusal);
    await confirmByPassword(svc, u);
    const after = await svc.json(method, path, { token: u.token, body: bodyOf(u) });
    expect(after.status, JSON.stringify(after.body)).toBe(confirmedStatus);
  });

  it("marks only the session that confirmed, only after a right answer, and for minutes", async () => {
    const u = await signedInUser(svc);
    const other = (await svc.call("POST", "/api/auth/sign-in/email", { body: { email: u.email, password: u.password } })).headers.get("set-auth-token")!;
    const mint = (token: string) => svc.json("POST", "/api/auth/my-api-key/create", { token, body: { name: "k" } });

    expect((await svc.json("POST", "/api/auth/verify-identity", { token: u.token, body: { password: "not the password" } })).status).toBe(400);
    expect((await mint(u.token)).status).toBe(403);
    // A client cannot claim the confirmation itself.
    const forged = await svc.json("POST", "/api/auth/my-api-key/create", { token: u.token, body: { name: "k" }, headers: { "x-tarvine-identity-check": "confirmed" } });
    expect(forged.status).toBe(403);
    const forgedUpstream = await svc.json("POST", "/api/auth/api-key/create", { token: u.token, body: { name: "k" }, headers: { "x-tarvine-identity-check": "confirmed" } });
    expect(forgedUpstream.status).toBe(403);

    await confirmByPassword(svc, u);
    expect((await mint(u.token)).status).toBe(200);
    expect((await mint(other)).status).toBe(403);

    // Ten minutes later the confirmation has lapsed.
    await svc.db.updateTable("identity_confirmations").set({ confirmed_until: new Date(Date.now() - 1000).toISOString() }).execute();
    expect((await mint(u.token)).status).toBe(403);
    const account = await svc.json("POST", "/api/auth/delete-user", { token: u.token, body: { password: u.password } });
    expect(account.body).toMatchObject(refusal);
  });

  it("is also confirmed by an authenticator code or a backup code, but not by a sign-in", async () => {
    const u = await signedInUser(svc);
    await confirmByPassword(svc, u);
    const enable = await svc.json("POST", "/api/auth/two-factor/enable", { token: u.token, body: { password: u.password } });
    const secret = new URL(enable.body.totpURI).searchParams.get("secret")!;
    expect((await svc.json("POST", "/api/auth/two-factor/verify-totp", { token: u.token, body: { code: totp(secret) } })).status).toBe(200);

    const signIn = async () => {
      const first = await svc.json("POST", "/api/auth/sign-in/email", { body: { email: u.email, password: u.password } });
      const second = await svc.call("POST", "/api/auth/two-factor/verify-backup-code", {
        body: { code: enable.body.backupCodes.pop() },
        headers: { "x-two-factor-ticket": first.body.twoFactorTicket },
      });
      return second.headers.get("set-auth-token")!;
    };
    const mint = (token: string) => svc.json("POST", "/api/auth/my-api-key/create", { token, body: { name: "k" } });

    const byCode = await signIn();
    expect((await mint(byCode)).status).toBe(403);
    expect((await svc.json("POST", "/api/auth/two-factor/verify-totp", { token: byCode, body: { code: "000000" } })).status).toBe(401);
    expect((await mint(byCode)).status).toBe(403);
    expect((await svc.json("POST", "/api/auth/two-factor/verify-totp", { token: byCode, body: { code: totp(secret) } })).status).toBe(200);
    expect((await mint(byCode)).status).toBe(200);

    const byBackup = await signIn();
    expect((await mint(byBackup)).status).toBe(403);
    expect((await svc.json("POST", "/api/auth/two-factor/verify-backup-code", { token: byBackup, body: { code: enable.body.backupCodes[0] } })).status).toBe(200);
    expect((await mint(byBackup)).status).toBe(200);
  });

  it("is confirmed for an account without a password by a code mailed to its own address only", async () => {
    const u = await quickUser(svc);
    const stranger = await quickUser(svc);
    const mailedCode = async (email: string) => {
      expect((await svc.call("POST", "/api/auth/email-otp/send-verification-otp", { body: { email, type: "sign-in" } })).status).toBe(200);
      return svc.mailbox.for(email).at(-1)!.code;
    };
    const check = (email: string, otp: string) => svc.json("POST", "/api/auth/email-otp/check-verification-otp", { token: u.token, body: { email, type: "sign-in", otp } });
    const enable = () => svc.json("POST", "/api/auth/two-factor/enable", { token: u.token, body: {} });
    // There is no password to give.
    expect((await svc.json("POST", "/api/auth/verify-identity", { token: u.token, body: { password: "anything at all" } })).status).toBe(400);

    // A code that proves someone else's mailbox says nothing about this account.
    expect((await check(stranger.email, await mailedCode(stranger.email))).status).toBe(200);
    expect((await enable()).status).toBe(403);

    expect((await check(u.email, await mailedCode(u.email))).status).toBe(200);
    expect((await enable()).status).toBe(200);
  });
});

describe("API keys reach the reading API only", () => {
  let owner: User;
  let hookId: string;
  beforeAll(async () => {
    owner = await signedInUser(svc);
    await confirmByPassword(svc, owner);
    hookId = await webhookOf(owner);
  });
  // A key of its own per case: a key's use is counted, and a used-up key would refuse for that reason.
  const newKey = async () => (await svc.json("POST", "/api/auth/my-api-key/create", { token: owner.token, body: { name: "scripts" } })).body.key as string;

  it("reads and changes the library under /v1", async () => {
    const headers = { "x-api-key": await newKey() };
    expect((await svc.call("GET", "/v1/sidebar", { headers })).status).toBe(200);
    expect((await svc.json("POST", "/v1/folders", { headers, body: { name: "From a script" } })).status).toBe(201);
  });

  // Each answered 200 while a key stood for a whole session.
  it.each([
    ["list the sessions and their tokens", "GET", "/api/auth/list-sessions", undefined, 401],
    ["list the sessions", "GET", "/api/auth/my-sessions", undefined, 401],
    ["mint a key", "POST", "/api/auth/my-api-key/create", { name: "more" }, 401],
    ["mint a key through Better Auth", "POST", "/api/auth/api-key/create", { name: "more" }, 401],
    ["change the user", "POST", "/api/auth/update-user", { name: "Someone else" }, 401],
    ["close the account", "POST", "/api/auth/delete-user", {}, 401],
    ["open the alert stream", "GET", "/notifications", undefined, 401],
    ["link a read-later service", "POST", "/v1/integrations/readwise", { config: { access_token: "rw" } }, 403],
    ["delete a webhook", "DELETE", "/v1/webhooks/HOOK", undefined, 403],
  ])("cannot %s", async (_what, method, path, body, status) => {
    const res = await svc.call(method, path.replace("HOOK", hookId), { headers: { "x-api-key": await newKey() }, body });
    expect(res.status).toBe(status);
    await res.body?.cancel();
  });

  // A syncing script makes many requests at once; keys used to run out after ten a day.
  it("serves a script's steady use, and keys made with the old daily ten get the same budget", async () => {
    const headers = { "x-api-key": await newKey() };
    for (let i = 0; i < 25; i++) expect((await svc.call("GET", "/v1/sidebar", { headers })).status).toBe(200);

    const made = (await svc.json("POST", "/api/auth/my-api-key/create", { token: owner.token, body: { name: "old" } })).body;
    const old = made.key as string;
    await (svc.db as Kysely<any>).updateTable("apikey").set({ rateLimitMax: 10, rateLimitTimeWindow: 86_400_000, requestCount: 10, lastRequest: new Date().toISOString() }).where("id", "=", made.id).execute();
    expect((await svc.call("GET", "/v1/sidebar", { headers: { "x-api-key": old } })).status).toBe(429);
    await liftDefaultApiKeyBudgets(svc.db);
    expect((await svc.call("GET", "/v1/sidebar", { headers: { "x-api-key": old } })).status).toBe(200);
  });

  it("stops with its account", async () => {
    const u = await signedInUser(svc);
    await confirmByPassword(svc, u);
    const key = (await svc.json("POST", "/api/auth/my-api-key/create", { token: u.token, body: { name: "k" } })).body.key;
    expect((await svc.call("GET", "/v1/sidebar", { headers: { "x-api-key": key } })).status).toBe(200);
    expect((await svc.call("POST", "/api/auth/delete-user", { token: u.token, body: { password: u.password } })).status).toBe(200);
    expect((await svc.call("GET", "/v1/sidebar", { headers: { "x-api-key": key } })).status).toBe(401);
  });

  it("is not a session", async () => {
    const session = await svc.json("GET", "/api/auth/get-session", { headers: { "x-api-key": await newKey() } });
    expect(session.body).toBeNull();
    expect((await svc.json("GET", `/v1/webhooks/${hookId}`, { token: owner.token })).status).toBe(200);
    expect((await svc.json("GET", "/api/auth/get-session", { token: owner.token })).body.user.name).toBe("");
  });
});
