import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { totp } from "../../../../contract/testing/totp.js";
import { confirmByPassword, quickUser, signedInUser, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.dispose();
});


describe("second factor without cookies", () => {
  it("enables TOTP, then a sign-in needs the code sent with the ticket header", async () => {
    const u = await signedInUser(svc);
    await confirmByPassword(svc, u);
    const enable = await svc.json("POST", "/api/auth/two-factor/enable", { token: u.token, body: { password: u.password } });
    expect(enable.status).toBe(200);
    expect(enable.body.backupCodes.length).toBeGreaterThan(0);
    const secret = new URL(enable.body.totpURI).searchParams.get("secret")!;
    const confirm = await svc.json("POST", "/api/auth/two-factor/verify-totp", { token: u.token, body: { code: totp(secret) } });
    expect(confirm.status).toBe(200);

    const signIn = await svc.json("POST", "/api/auth/sign-in/email", { body: { email: u.email, password: u.password } });
    expect(signIn.body.twoFactorRedirect).toBe(true);
    expect(signIn.body.twoFactorTicket).toEqual(expect.any(String));
    expect(signIn.res.headers.get("set-auth-token")).toBeNull();

    const noTicket = await svc.json("POST", "/api/auth/two-factor/verify-totp", { body: { code: totp(secret), trustDevice: true } });
    expect(noTicket.status).toBe(401);

    const ok = await svc.json("POST", "/api/auth/two-factor/verify-totp", {
      body: { code: totp(secret), trustDevice: true },
      headers: { "x-two-factor-ticket": signIn.body.twoFactorTicket },
    });
    expect(ok.status).toBe(200);
    const token = ok.res.headers.get("set-auth-token");
    expect(token).toBeTruthy();
    expect((await svc.call("GET", "/v1/sidebar", { token: token! })).status).toBe(200);

    // A backup code works once in place of the authenticator code.
    const again = await svc.json("POST", "/api/auth/sign-in/email", { body: { email: u.email, password: u.password } });
    const backup = enable.body.backupCodes[0];
    const viaBackup = await svc.json("POST", "/api/auth/two-factor/verify-backup-code", {
      body: { code: backup, trustDevice: true },
      headers: { "x-two-factor-ticket": again.body.twoFactorTicket },
    });
    expect(viaBackup.status).toBe(200);
    expect(viaBackup.res.headers.get("set-auth-token")).toBeTruthy();
  });
});

describe("account endpoints the pages call", () => {
  it("lists own sessions without tokens and revokes another one", async () => {
    const u = await signedInUser(svc);
    const before = (await svc.json("GET", "/api/auth/my-sessions", { token: u.token })).body.length;
    const second = await svc.call("POST", "/api/auth/sign-in/email", {
      body: { email: u.email, password: u.password },
      headers: { "user-agent": "Tarvine/0.17.1 (Linux)" },
    });
    const token2 = second.headers.get("set-auth-token")!;
    const list = await svc.json("GET", "/api/auth/my-sessions", { token: u.token });
    expect(list.status).toBe(200);
    expect(list.body).toHaveLength(before + 1);
    expect(list.body.filter((s: any) => s.isCurrent)).toHaveLength(1);
    for (const s of list.body) expect(Object.keys(s).sort()).toEqual(["createdAt", "id", "ipAddress", "isCurrent", "updatedAt", "userAgent"]);
    const other = list.body.find((s: any) => s.userAgent === "Tarvine/0.17.1 (Linux)");
    expect(other.isCurrent).toBe(false);
    expect(JSON.stringify(list.body)).not.toContain(token2.split(".")[0]);

    // The other session works (and is remembered by the reading API) until it is revoked.
    expect((await svc.call("GET", "/v1/sidebar", { token: token2 })).status).toBe(200);
    expect((await svc.json("POST", "/api/auth/revoke-my-session", { token: u.token, body: { id: "nope" } })).status).toBe(404);
    expect((await svc.json("POST", "/api/auth/revoke-my-session", { token: u.token, body: { id: other.id } })).status).toBe(200);
    expect((await svc.call("GET", "/v1/sidebar", { token: token2 })).status).toBe(401);
    expect((await svc.call("GET", "/v1/sidebar", { token: u.token })).status).toBe(200);
    // Another user cannot revoke my session.
    const stranger = await signedInUser(svc);
    const mine = (await svc.json("GET", "/api/auth/my-sessions", { token: u.token })).body[0];
    expect((await svc.json("POST", "/api/auth/revoke-my-session", { token: stranger.token, body: { id: mine.id } })).status).toBe(404);
  });

  it("verifies identity by password", async () => {
    const u = await signedInUser(svc);
    const good = await svc.json("POST", "/api/auth/verify-identity", { token: u.token, body: { password: u.password } });
    expect(good.status).toBe(200);
    const bad = await svc.json("POST", "/api/auth/verify-identity", { token: u.token, body: { password: "wrong one" } });
    expect(bad.status).toBe(400);
    expect(bad.body.error).toBe("Invalid password");
    expect((await svc.json("POST", "/api/auth/verify-identity", { body: { password: u.password } })).status).toBe(401);
  });

  it("answers an empty password with the full error body, its text in error as the dialog shows it", async () => {
    const u = await signedInUser(svc);
    const empty = await svc.json("POST", "/api/auth/verify-identity", { token: u.token, body: { password: "" } });
    expect(empty.status).toBe(400);
    expect(empty.body).toEqual({ error: "Please enter your password", message: "Please enter your password", detail: "Please enter your password" });
  });

  it("creates an API key shown once, which then opens the API", async () => {
    const u = await signedInUser(svc);
    await confirmByPassword(svc, u);
    const created = await svc.json("POST", "/api/auth/my-api-key/create", { token: u.token, body: { name: "scripts" } });
    expect(created.status).toBe(200);
    expect(created.body.key).toMatch(/^tvk_/);
    const list = await svc.json("GET", "/api/auth/api-key/list", { token: u.token });
    const keys = Array.isArray(list.body) ? list.body : list.body.apiKeys;
    expect(keys).toHaveLength(1);
    expect(JSON.stringify(keys)).not.toContain(created.body.key);
    const viaKey = await svc.call("GET", "/v1/sidebar", { headers: { "x-api-key": created.body.key } });
    expect(viaKey.status).toBe(200);
    const tooLong = await svc.json("POST", "/api/auth/my-api-key/create", { token: u.token, body: { name: "x".repeat(33) } });
    expect(tooLong.status).toBe(400);
    const del = await svc.json("POST", "/api/auth/api-key/delete", { token: u.token, body: { keyId: created.body.id } });
    expect(del.status).toBe(200);
    expect((await svc.call("GET", "/v1/sidebar", { headers: { "x-api-key": created.body.key } })).status).toBe(401);
  });

  it.each([
    ["tarvine://auth/callback", true],
    ["http://127.0.0.1:39880/sso", true],
    ["http://localhost:39871/sso", false],
    ["https://evil.example/steal", false],
    ["javascript:alert(1)", false],
  ])("native redirect to %s allowed=%s", async (destination, allowed) => {
    const res = await svc.call("GET", `/api/auth/native-redirect?destination=${encodeURIComponent(destination)}`);
    if (!allowed) {
      expect(res.status).toBe(400);
      return;
    }
    expect(res.status).toBe(302);
    const loc = new URL(res.headers.get("location")!);
    expect(loc.toString().startsWith(destination)).toBe(true);
    // No browser session here, so the link carries an error, never a token.
    expect(loc.searchParams.get("error")).toBe("unable_to_create_session");
    expect(loc.searchParams.get("token")).toBeNull();
  });

  it("resets a password with an e-mail code", async () => {
    const u = await signedInUser(svc);
    const req = await svc.call("POST", "/api/auth/email-otp/send-verification-otp", { body: { email: u.email, type: "forget-password" } });
    expect(req.status).toBe(200);
    const code = svc.mailbox.for(u.email).find((m) => m.kind === "forget-password")!.code;
    const reset = await svc.call("POST", "/api/auth/email-otp/reset-password", { body: { email: u.email, otp: code, password: "a brand new password" } });
    expect(reset.status).toBe(200);
    const signIn = await svc.call("POST", "/api/auth/sign-in/email", { body: { email: u.email, password: "a brand new password" } });
    expect(signIn.headers.get("set-auth-token")).toBeTruthy();
  });
});

describe("rate limits and the mailbox", () => {
  it("answers 429 with X-Retry-After once the sign-in limit is used up", async () => {
    const limited = await startTestService({ rateLimit: { enabled: true, window: 60, max: 1000, signInMax: 2 } });
    try {
      const statuses: number[] = [];
      let last: Response | null = null;
      for (let i = 0; i < 3; i++) {
        last = await limited.call("POST", "/api/auth/sign-in/email", { body: { email: "x@example.test", password: "whatever pass" } });
        statuses.push(last.status);
      }
      expect(statuses.slice(0, 2).every((s) => s !== 429)).toBe(true);
      expect(statuses[2]).toBe(429);
      expect(Number(last!.headers.get("x-retry-after"))).toBeGreaterThan(0);
      expect(await last!.json()).toMatchObject({ error: "TOO_MANY_REQUESTS", message: expect.any(String), detail: expect.any(String) });

      // Authenticator codes are guessed as passwords are, under the same budget.
      const u = await quickUser(limited);
      const codes: number[] = [];
      for (let i = 0; i < 3; i++) {
        codes.push((await limited.call("POST", "/api/auth/two-factor/verify-totp", { token: u.token, body: { code: "000000" } })).status);
      }
      expect(codes.slice(0, 2)).not.toContain(429);
      expect(codes[2]).toBe(429);
    } finally {
      await limited.dispose();
    }
  });

  // A dozen password hashings: slow on a busy machine.
  it("limits password checks of a signed-in account as sign-in is limited, per account", async () => {
    const limited = await startTestService({ rateLimit: { enabled: true, window: 60, max: 1000, signInMax: 3 } });
    try {
      const [guessed, bystander] = [await signedInUser(limited), await signedInUser(limited)];
      const check = (u: typeof guessed, password: string) =>
        limited.json("POST", "/api/auth/verify-identity", { token: u.token, body: { password } });
      for (const guess of ["guess one", "guess two", "guess three"]) expect((await check(guessed, guess)).status).toBe(400);
      // Once the budget is spent even the right password is not checked.
      const spent = await check(guessed, guessed.password);
      expect(spent.status).toBe(429);
      expect(Number(spent.res.headers.get("x-retry-after"))).toBeGreaterThan(0);
      expect(spent.body).toMatchObject({ error: "TOO_MANY_REQUESTS", message: expect.any(String), detail: expect.any(String) });
      expect((await check(bystander, bystander.password)).status).toBe(200);

      // Closing the account takes the password as well, under the same budget.
      const closes = [];
      for (const guess of ["guess one", "guess two", "guess three", "guess four"]) {
        closes.push((await limited.call("POST", "/api/auth/delete-user", { token: bystander.token, body: { password: guess } })).status);
      }
      expect(closes).toEqual([400, 400, 400, 429]);
    } finally {
      await limited.dispose();
    }
  }, 60_000);

  it("needs an address and never shows someone else's mail", async () => {
    expect((await svc.call("GET", "/dev/mailbox")).status).toBe(400);
    const res = await svc.json("GET", "/dev/mailbox?email=nobody@example.test");
    expect(res.body.messages).toEqual([]);
  });
});

describe("passkeys", () => {
  it("offers registration options for this service to a signed-in user only", async () => {
    const u = await signedInUser(svc);
    const res = await svc.json("GET", "/api/auth/passkey/generate-register-options", { token: u.token });
    expect(res.status).toBe(200);
    expect(res.body.challenge).toEqual(expect.any(String));
    expect(res.body.rp).toMatchObject({ id: "localhost", name: "Tarvine" });
    expect(res.body.user.name).toBe(u.email);
    expect((await svc.call("GET", "/api/auth/passkey/generate-register-options")).status).toBe(401);
    const list = await svc.json("GET", "/api/auth/passkey/list-user-passkeys", { token: u.token });
    expect(list.body).toEqual([]);
  });
});

describe("closing an account", () => {
  it("deletes the user with their reading data, and the token stops working", async () => {
    const u = await signedInUser(svc);
    const { seedFeed } = await import("../../test/harness.js");
    await seedFeed(svc, u.userId, { title: `Closing ${u.userId}`, count: 3 });
    await svc.json("POST", "/v1/folders", { token: u.token, body: { name: "Mine" } });
    await confirmByPassword(svc, u);
    const res = await svc.json("POST", "/api/auth/delete-user", { token: u.token, body: { password: u.password } });
    expect(res.status).toBe(200);
    expect((await svc.call("GET", "/v1/sidebar", { token: u.token })).status).toBe(401);
    for (const table of ["subscriptions", "user_items", "folders", "feed_counts"] as const) {
      const rows = await svc.db.selectFrom(table).select("user_id").where("user_id", "=", u.userId).execute();
      expect(rows, table).toEqual([]);
    }
  });
});

describe("accounts without a password", () => {
  it("sets a first password once, which then signs in and shows as a linked account", async () => {
    const u = await quickUser(svc, { confirmed: true });
    const accounts = async () => (await svc.json("GET", "/api/auth/list-accounts", { token: u.token })).body.map((a: any) => a.providerId);
    expect(await accounts()).toEqual([]);
    for (const [body, status] of [
      [{ newPassword: "short" }, 400],
      [{}, 400],
      [{ newPassword: 42 }, 400],
    ] as const) {
      expect((await svc.json("POST", "/api/auth/set-password", { token: u.token, body })).status, JSON.stringify(body)).toBe(status);
    }
    expect((await svc.json("POST", "/api/auth/set-password", { body: { newPassword: "a first password" } })).status).toBe(401);

    const set = await svc.json("POST", "/api/auth/set-password", { token: u.token, body: { newPassword: "a first password" } });
    expect(set.status).toBe(200);
    expect(await accounts()).toEqual(["credential"]);
    const signIn = await svc.call("POST", "/api/auth/sign-in/email", { body: { email: u.email, password: "a first password" } });
    expect(signIn.headers.get("set-auth-token")).toBeTruthy();

    // A password that exists is changed with the current one, never overwritten.
    const again = await svc.json("POST", "/api/auth/set-password", { token: u.token, body: { newPassword: "someone elses" } });
    expect(again.status).toBe(400);
    expect(again.body.error).toBe("PASSWORD_ALREADY_SET");
    const old = await svc.call("POST", "/api/auth/sign-in/email", { body: { email: u.email, password: "a first password" } });
    expect(old.status).toBe(200);

    // The only way in cannot be unlinked.
    const account = (await svc.json("GET", "/api/auth/list-accounts", { token: u.token })).body[0];
    const unlink = await svc.json("POST", "/api/auth/unlink-account", { token: u.token, body: { providerId: "credential", accountId: account.accountId } });
    expect(unlink.status).toBe(400);
    expect(await accounts()).toEqual(["credential"]);
  });

  it("turns two-factor sign-in on without a password only for accounts that have none", async () => {
    const passwordless = await quickUser(svc, { confirmed: true });
    const on = await svc.json("POST", "/api/auth/two-factor/enable", { token: passwordless.token, body: {} });
    expect(on.status).toBe(200);
    const secret = new URL(on.body.totpURI).searchParams.get("secret")!;
    const verified = await svc.json("POST", "/api/auth/two-factor/verify-totp", { token: passwordless.token, body: { code: totp(secret) } });
    expect(verified.status).toBe(200);
    // Turning it on replaces the session; the page carries on with the token handed out.
    const token = verified.res.headers.get("set-auth-token")!;
    const codes = await svc.json("POST", "/api/auth/two-factor/generate-backup-codes", { token, body: {} });
    expect(codes.status).toBe(200);
    expect(codes.body.backupCodes.length).toBeGreaterThan(0);

    const withPassword = await signedInUser(svc);
    await confirmByPassword(svc, withPassword);
    const refused = await svc.json("POST", "/api/auth/two-factor/enable", { token: withPassword.token, body: {} });
    expect(refused.status).toBe(400);
    const wrong = await svc.json("POST", "/api/auth/two-factor/enable", { token: withPassword.token, body: { password: "not the password" } });
    expect(wrong.status).toBe(400);
  });
});
