import { betterAuth } from "better-auth";
import { createHmac, randomBytes } from "node:crypto";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import type { Kysely } from "kysely";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { totp } from "../../contract/testing/totp.js";
import { authOptions, migrateAuthTables } from "./auth/auth.js";
import { Mailbox } from "./auth/mailbox.js";
import { openDatabase } from "./db/database.js";
import { migrateReadingTables } from "./db/migrations.js";
import { loadSettings } from "./env.js";
import { createService, type Service } from "./service.js";
import { confirmByPassword, freshDatabase, signedInUser, startTestService, type TestService } from "./test/harness.js";

const mode = (path: string) => statSync(path).mode & 0o777;

/** Every row of the tables that hold secrets, as the text someone reading the database would see. */
async function rawTables(db: Kysely<any>) {
  const dump: Record<string, unknown[]> = {};
  for (const table of ["session", "verification", "twoFactor", "webhooks"]) dump[table] = await db.selectFrom(table).selectAll().execute();
  return dump;
}

/** On SQLite, the bytes of the database file and its log: what a copy of the data directory holds. */
function sqliteBytes(svc: Service) {
  if (svc.settings.database.kind !== "sqlite") return "";
  const path = svc.settings.database.path;
  return [path, `${path}-wal`].filter(existsSync).map((f) => readFileSync(f).toString("latin1")).join("");
}

describe("secrets in the database", () => {
  let svc: TestService;
  beforeAll(async () => {
    svc = await startTestService();
  });
  afterAll(async () => {
    await svc?.dispose();
  });

  it("keeps no session token, webhook secret, one-time code or second-factor secret that could be used", async () => {
    const u = await signedInUser(svc);
    const token = u.token.split(".")[0];
    const hook = await svc.json("POST", "/v1/webhooks", { token: u.token, body: { url: "https://hooks.example.test/in", events: ["article.new"] } });
    expect(hook.status).toBe(201);
    expect(hook.body.secret).toMatch(/^whsec_/);
    await svc.call("POST", "/api/auth/email-otp/send-verification-otp", { body: { email: u.email, type: "forget-password" } });
    const code = svc.mailbox.for(u.email).find((m) => m.kind === "forget-password")!.code;
    await confirmByPassword(svc, u);
    const enable = await svc.json("POST", "/api/auth/two-factor/enable", { token: u.token, body: { password: u.password } });
    const totpSecret = new URL(enable.body.totpURI).searchParams.get("secret")!;
    expect((await svc.call("POST", "/api/auth/two-factor/verify-totp", { token: u.token, body: { code: totp(totpSecret) } })).status).toBe(200);
    const pending = await svc.json("POST", "/api/auth/sign-in/email", { body: { email: u.email, password: u.password } });
    const ticket = decodeURIComponent(pending.body.twoFactorTicket).split(".")[0];

    const dump = await rawTables(svc.db);
    const text = JSON.stringify(dump) + sqliteBytes(svc);
    for (const [what, secret] of [
      ["session token", token],
      ["webhook secret", hook.body.secret.slice("whsec_".length)],
      ["authenticator secret", totpSecret],
      ["backup code", enable.body.backupCodes[0]],
      ["second-factor ticket", ticket],
    ]) {
      expect(text.includes(secret), what).toBe(false);
    }
    // Not even whom the pending codes are for.
    expect(JSON.stringify(dump.verification)).not.toContain(u.email);
    expect(dump.session.length).toBeGreaterThan(0);
    const values = (dump.verification as { value: string }[]).map((v) => v.value);
    expect(values.some((v) => v.startsWith(`${code}:`))).toBe(false);

    // And all of it still works: the code resets the password.
    const reset = await svc.call("POST", "/api/auth/email-otp/reset-password", { body: { email: u.email, otp: code, password: "a brand new password" } });
    expect(reset.status).toBe(200);
  });

  it("signs in as before, while the tokens a session list shows open nothing, even signed with the secret", async () => {
    const u = await signedInUser(svc);
    const second = await svc.call("POST", "/api/auth/sign-in/email", { body: { email: u.email, password: u.password } });
    const other = second.headers.get("set-auth-token")!;
    const current = await svc.json("GET", "/api/auth/get-session", { token: u.token });
    expect(current.body.session.token).toBe(u.token.split(".")[0]);

    const listed = (await svc.json("GET", "/api/auth/list-sessions", { token: u.token })).body as { token: string }[];
    // Signing up signed in once more, on verifying the address.
    expect(listed).toHaveLength(3);
    for (const s of listed) {
      expect([u.token.split(".")[0], other.split(".")[0]]).not.toContain(s.token);
      const signed = `${s.token}.${createHmac("sha256", svc.settings.authSecret).update(s.token).digest("base64")}`;
      for (const bearer of [s.token, signed]) expect((await svc.call("GET", "/v1/sidebar", { token: bearer })).status).toBe(401);
      // Revoking by a listed value ends nothing either.
      await svc.call("POST", "/api/auth/revoke-session", { token: u.token, body: { token: s.token } });
    }
    expect((await svc.call("GET", "/v1/sidebar", { token: other })).status).toBe(200);

    // The holder of a token can still end that session by it.
    expect((await svc.call("POST", "/api/auth/revoke-session", { token: u.token, body: { token: other.split(".")[0] } })).status).toBe(200);
    expect((await svc.call("GET", "/v1/sidebar", { token: other })).status).toBe(401);
    expect((await svc.call("GET", "/v1/sidebar", { token: u.token })).status).toBe(200);
  });

  it("finds sessions by lists of tokens and refuses comparisons a hash cannot answer", async () => {
    const a = await signedInUser(svc);
    const b = await signedInUser(svc);
    const raw = [a.token, b.token].map((t) => t.split(".")[0]);
    const ctx = await svc.auth.$context;
    const found = await ctx.internalAdapter.findSessions([...raw, "not-a-token"]);
    expect(found.map((f) => [f.session.token, f.user.email])).toEqual([
      [raw[0], a.email],
      [raw[1], b.email],
    ]);
    await expect(ctx.adapter.findMany({ model: "session", where: [{ field: "token", operator: "starts_with", value: raw[0].slice(0, 4) }] })).rejects.toThrow(/stored hashed/);
  });
});

describe("upgrading a data directory an earlier version made", () => {
  const OLD_SECRET = "the-signing-secret-of-an-earlier-version-0123456789";
  const OLD_KEY = randomBytes(32).toString("base64");
  const OLD_HOOK_SECRET = `whsec_${randomBytes(24).toString("base64")}`;
  const email = "upgraded.reader@example.test";
  const password = "the password before the upgrade";
  let root: string;
  let dataDir: string;
  let configDir: string;
  let database: Awaited<ReturnType<typeof freshDatabase>>;
  let token: string;
  let hookId: string;
  let svc: Service;

  /** What the earlier version left: keys beside the database, files others may read, secrets in plain text. */
  beforeAll(async () => {
    root = mkdtempSync(join(tmpdir(), "tarvine-upgrade-"));
    dataDir = join(root, "data");
    configDir = join(root, "config");
    mkdirSync(dataDir, { mode: 0o755 });
    chmodSync(dataDir, 0o755);
    writeFileSync(join(dataDir, "auth-secret"), `${OLD_SECRET}\n`, { mode: 0o644 });
    writeFileSync(join(dataDir, "integrations-key"), `${OLD_KEY}\n`, { mode: 0o644 });
    database = await freshDatabase(dataDir);

    const old = openDatabase(database.target);
    const settings = loadSettings({ dataDir, database: database.target, authSecret: OLD_SECRET }, {});
    await migrateReadingTables(old.db, "0031_story_items_covering");
    await migrateAuthTables(settings, old.db, old.kind, new Mailbox(() => {}));
    // Better Auth over the plain adapter, as before: the session's token is stored as it is.
    const auth = betterAuth(authOptions(settings, old.db, old.kind, new Mailbox(() => {})));
    const ctx = await auth.$context;
    await auth.api.signUpEmail({ body: { email, password, name: "" } });
    const user = (await ctx.internalAdapter.findUserByEmail(email))!.user;
    await ctx.internalAdapter.updateUser(user.id, { emailVerified: true });
    token = (await ctx.internalAdapter.createSession(user.id)).token;
    await (old.db as Kysely<any>).deleteFrom("verification").execute();
    const now = new Date();
    await ctx.adapter.create({
      model: "verification",
      data: { identifier: `forget-password-otp-${email}`, value: "123456:0", expiresAt: new Date(now.getTime() + 600_000), createdAt: now, updatedAt: now },
    });
    hookId = "hook-from-before";
    await old.db
      .insertInto("webhooks")
      .values({ id: hookId, user_id: user.id, name: null, url: "https://hooks.example.test/in", events: '["article.new"]', secret: OLD_HOOK_SECRET, is_active: 1, disabled_reason: null, consecutive_failures: 0, created_at: now.toISOString(), updated_at: now.toISOString() })
      .execute();
    await old.close();
    if (database.target.kind === "sqlite") chmodSync(database.target.path, 0o644);

    svc = await createService({
      settings: { dataDir, configDir, database: database.target, refreshMinutes: 0, seedDemo: false, rateLimit: { enabled: false, window: 60, max: 10000, signInMax: 10000 } },
      log: () => {},
    });
  });
  afterAll(async () => {
    await svc?.close();
    await database?.drop();
    rmSync(root, { recursive: true, force: true });
  });

  const call = (method: string, path: string, opts: { token?: string; body?: unknown } = {}) =>
    svc.app.request(`http://127.0.0.1:39880${path}`, {
      method,
      headers: { ...(opts.token ? { authorization: `Bearer ${opts.token}` } : {}), ...(opts.body ? { "content-type": "application/json" } : {}) },
      body: opts.body ? JSON.stringify(opts.body) : undefined,
    });

  it("closes the data directory and its database files to others and moves the keys to the configuration", () => {
    expect(mode(dataDir)).toBe(0o700);
    if (database.target.kind === "sqlite") {
      const path = database.target.path;
      for (const f of [path, `${path}-wal`, `${path}-shm`].filter(existsSync)) expect(mode(f), f).toBe(0o600);
      expect(existsSync(`${path}-wal`)).toBe(true);
    }
    expect(readdirSync(dataDir).filter((f) => f === "auth-secret" || f === "integrations-key")).toEqual([]);
    expect(mode(configDir)).toBe(0o700);
    expect(readFileSync(join(configDir, "auth-secret"), "utf8").trim()).toBe(OLD_SECRET);
    expect(readFileSync(join(configDir, "integrations-key"), "utf8").trim()).toBe(OLD_KEY);
    for (const f of ["auth-secret", "integrations-key"]) expect(mode(join(configDir, f)), f).toBe(0o600);
  });

  it("keeps the session signed in, the pending code usable and the webhook's signing secret, none of them in plain text", async () => {
    const dump = JSON.stringify(await rawTables(svc.db));
    expect(dump).not.toContain(token);
    expect(dump).not.toContain(OLD_HOOK_SECRET.slice("whsec_".length));
    expect(dump).not.toContain("123456:");

    const signed = `${token}.${createHmac("sha256", OLD_SECRET).update(token).digest("base64")}`;
    const session = await call("GET", "/api/auth/get-session", { token: signed });
    expect((await session.json()).user.email).toBe(email);
    expect((await call("GET", "/v1/sidebar", { token: signed })).status).toBe(200);

    const stored = await svc.db.selectFrom("webhooks").select("secret").where("id", "=", hookId).executeTakeFirstOrThrow();
    expect(svc.webhooks.secrets.open(hookId, stored.secret)).toBe(OLD_HOOK_SECRET);

    const reset = await call("POST", "/api/auth/email-otp/reset-password", { body: { email, otp: "123456", password: "a password after the upgrade" } });
    expect(reset.status).toBe(200);
    const signIn = await call("POST", "/api/auth/sign-in/email", { body: { email, password: "a password after the upgrade" } });
    expect(signIn.headers.get("set-auth-token")).toBeTruthy();
  });
});
