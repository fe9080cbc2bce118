import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { describeDatabase } from "./db/database.js";
import { loadSettings, userDataDir } from "./env.js";
import { createService } from "./service.js";

describe("settings", () => {
  it("listens where the build configuration points and allows the desktop page's origins", () => {
    const s = loadSettings({}, { HOME: "/home/x" });
    expect([s.host, s.port, s.publicOrigin]).toEqual(["127.0.0.1", 39880, "http://127.0.0.1:39880"]);
    expect(s.corsOrigins).toEqual(expect.arrayContaining(["http://localhost:39871", "http://127.0.0.1:39871"]));
  });

  it.each([
    [{ XDG_DATA_HOME: "/data" }, "/data/tarvine-service"],
    [{ XDG_DATA_HOME: "relative/dir" }, `${process.env.HOME ?? ""}/.local/share/tarvine-service`],
    [{}, `${process.env.HOME ?? ""}/.local/share/tarvine-service`],
  ])("data directory for %j is %s", (env, dir) => {
    expect(userDataDir(env as NodeJS.ProcessEnv)).toBe(dir);
  });

  it.each([
    [{ XDG_CONFIG_HOME: "/cfg" }, "/cfg/tarvine-service"],
    [{ XDG_CONFIG_HOME: "relative/dir" }, `${process.env.HOME ?? ""}/.config/tarvine-service`],
    [{ XDG_CONFIG_HOME: "/cfg", TARVINE_SERVICE_CONFIG_DIR: "/etc/keys" }, "/etc/keys"],
  ])("key directory for %j is %s", (env, dir) => {
    expect(loadSettings({}, env as NodeJS.ProcessEnv).configDir).toBe(dir);
  });

  it("takes the signing secret and the integrations key from the environment, and refuses ones unfit to use", () => {
    const key = randomBytes(32).toString("base64");
    const s = loadSettings({}, { TARVINE_SERVICE_AUTH_SECRET: "s".repeat(40), TARVINE_SERVICE_INTEGRATIONS_KEY: key });
    expect([s.authSecret, s.integrationsKey]).toEqual(["s".repeat(40), key]);
    expect([loadSettings({}, {}).authSecret, loadSettings({}, {}).integrationsKey]).toEqual(["", ""]);
    for (const env of [
      { TARVINE_SERVICE_AUTH_SECRET: "too-short" },
      { TARVINE_SERVICE_INTEGRATIONS_KEY: randomBytes(16).toString("base64") },
      { TARVINE_SERVICE_INTEGRATIONS_KEY: "not a key at all, not even base64!" },
    ]) {
      expect(() => loadSettings({}, env), Object.keys(env)[0]).toThrow(new RegExp(Object.keys(env)[0]));
    }
  });

  it.each([
    [{}, { enabled: true, signInMax: 30 }],
    [{ TARVINE_SERVICE_AUTH_RATE_LIMIT: "0" }, { enabled: false }],
    [{ TARVINE_SERVICE_AUTH_RATE_LIMIT: "500" }, { enabled: true, signInMax: 500 }],
  ])("rate limit from %j", (env, expected) => {
    expect(loadSettings({}, env as NodeJS.ProcessEnv).rateLimit).toMatchObject(expected);
  });

  it("trusts extra loopback page origins from the environment, and no others", () => {
    const s = loadSettings({}, { TARVINE_SERVICE_EXTRA_ORIGINS: "http://127.0.0.1:41000,http://localhost:41001" });
    expect(s.corsOrigins).toEqual(expect.arrayContaining(["http://127.0.0.1:41000", "http://localhost:41001"]));
    expect(loadSettings({}, { TARVINE_SERVICE_EXTRA_ORIGINS: "" }).corsOrigins).toEqual(loadSettings({}, {}).corsOrigins);
    for (const bad of ["https://evil.example", "http://127.0.0.1:41000/path", "tarvine://x"]) {
      expect(() => loadSettings({}, { TARVINE_SERVICE_EXTRA_ORIGINS: bad }), bad).toThrow();
    }
  });

  it("moves the public origin with a port chosen in the environment and refuses a bad one", () => {
    expect(loadSettings({}, { TARVINE_SERVICE_PORT: "40001" }).publicOrigin).toBe("http://127.0.0.1:40001");
    expect(() => loadSettings({}, { TARVINE_SERVICE_PORT: "http" })).toThrow();
  });

  it.each([
    [{}, null],
    [{ TARVINE_SERVICE_PUBLIC_ORIGIN: "https://reader.example.org/app" }, "https://reader.example.org"],
    [{ TARVINE_SERVICE_PUBLIC_ORIGIN: "https://reader.example.org", TARVINE_SERVICE_WEBSUB_ORIGIN: "https://push.example.org" }, "https://push.example.org"],
    [{ TARVINE_SERVICE_PUBLIC_ORIGIN: "https://reader.example.org", TARVINE_SERVICE_WEBSUB_ORIGIN: "off" }, null],
    // An address worked out from the port is this machine's own: no hub could call it.
    [{ TARVINE_SERVICE_PORT: "40001" }, null],
  ])("hubs call back to the origin from %j: %s", (env, origin) => {
    expect(loadSettings({}, env as NodeJS.ProcessEnv).websubOrigin).toBe(origin);
  });

  it("refuses a hub callback origin that is no address", () => {
    expect(() => loadSettings({}, { TARVINE_SERVICE_WEBSUB_ORIGIN: "push-here" })).toThrow(/TARVINE_SERVICE_WEBSUB_ORIGIN/);
  });

  it.each([
    [{ TARVINE_SERVICE_DATA_DIR: "/d" }, { kind: "sqlite", path: "/d/service.sqlite" }],
    [{ DATABASE_URL: "postgres://reader:secret@db.internal:5433/tarvine" }, { kind: "postgres", url: "postgres://reader:secret@db.internal:5433/tarvine" }],
    [{ DATABASE_URL: "postgresql:///tarvine?host=/run/postgresql" }, { kind: "postgres", url: "postgresql:///tarvine?host=/run/postgresql" }],
  ])("database from %j", (env, expected) => {
    expect(loadSettings({}, env as NodeJS.ProcessEnv).database).toEqual(expected);
  });

  const pgUrl = { DATABASE_URL: "postgres://db.internal/tarvine" };
  it.each([
    [{}, { kind: "local", leaseSeconds: undefined }],
    [pgUrl, { kind: "postgres", leaseSeconds: undefined }],
    [{ ...pgUrl, TARVINE_SERVICE_JOB_QUEUE: "local" }, { kind: "local", leaseSeconds: undefined }],
    [{ ...pgUrl, TARVINE_SERVICE_JOB_LEASE_SECONDS: "5" }, { kind: "postgres", leaseSeconds: 5 }],
  ])("job queue from %j", (env, expected) => {
    expect(loadSettings({}, env as NodeJS.ProcessEnv).jobQueue).toEqual(expected);
  });

  it("refuses the shared job queue without PostgreSQL, and a lease that is no whole number of seconds", async () => {
    const dir = mkdtempSync(join(tmpdir(), "tarvine-env-test-"));
    try {
      const database = { kind: "sqlite" as const, path: join(dir, "service.sqlite") };
      const settings = { dataDir: dir, configDir: join(dir, "config"), database, jobQueue: { kind: "postgres" as const } };
      await expect(createService({ settings, log: () => {} })).rejects.toThrow(/needs a PostgreSQL database/);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
    for (const lease of ["0", "1.5", "soon"]) expect(() => loadSettings({}, { ...pgUrl, TARVINE_SERVICE_JOB_LEASE_SECONDS: lease }), lease).toThrow();
  });

  it("reads how often the refresh schedule runs, refusing what is no whole number of seconds", () => {
    expect(loadSettings({}, {}).refreshScheduleSeconds).toBeUndefined();
    expect(loadSettings({}, { TARVINE_SERVICE_REFRESH_SCHEDULE_SECONDS: "2" }).refreshScheduleSeconds).toBe(2);
    for (const every of ["0", "0.5", "3601", "often"]) {
      expect(() => loadSettings({}, { TARVINE_SERVICE_REFRESH_SCHEDULE_SECONDS: every }), every).toThrow();
    }
  });

  it("refuses a DATABASE_URL for another kind of database, and never logs a password", () => {
    expect(() => loadSettings({}, { DATABASE_URL: "mysql://db/tarvine" })).toThrow(/postgres/);
    expect(() => loadSettings({}, { DATABASE_URL: "/var/lib/service.sqlite" })).toThrow(/postgres/);
    const shown = describeDatabase({ kind: "postgres", url: "postgres://reader:secret@db.internal/tarvine" });
    expect(shown).not.toContain("secret");
    expect(shown).toContain("db.internal");
  });

  it.each([
    [{}, { retryDelaysMs: [5000, 300000, 1800000, 7200000, 18000000, 36000000, 36000000], disableAfter: 16 }],
    [{ TARVINE_SERVICE_WEBHOOK_RETRY_MS: "200,400", TARVINE_SERVICE_WEBHOOK_DISABLE_AFTER: "3" }, { retryDelaysMs: [200, 400], disableAfter: 3 }],
    [{ TARVINE_SERVICE_WEBHOOK_RETRY_MS: "" }, { retryDelaysMs: [], disableAfter: 16 }],
  ])("webhook retries from %j", (env, expected) => {
    expect(loadSettings({}, env as NodeJS.ProcessEnv).webhookRetry).toEqual(expected);
  });

  it.each([{ TARVINE_SERVICE_WEBHOOK_RETRY_MS: "5s" }, { TARVINE_SERVICE_WEBHOOK_RETRY_MS: "1,,2" }, { TARVINE_SERVICE_WEBHOOK_DISABLE_AFTER: "0" }, { TARVINE_SERVICE_READ_LATER_URL: "later" }])(
    "refuses %j",
    (env) => {
      expect(() => loadSettings({}, env as NodeJS.ProcessEnv)).toThrow();
    },
  );

  it("sends read-later requests to its own stand-in unless the environment names one, which it may then reach", () => {
    expect(loadSettings({}, {}).readLaterBase).toBe("http://127.0.0.1:39880/demo/read-later");
    const s = loadSettings({}, { TARVINE_SERVICE_READ_LATER_URL: "http://127.0.0.1:41000/services/" });
    expect(s.readLaterBase).toBe("http://127.0.0.1:41000/services");
    expect(s.fetchAllowOrigins).toEqual(["http://127.0.0.1:41000"]);
  });

  it("lets the environment name loopback receivers the service may reach", () => {
    const s = loadSettings({}, { TARVINE_SERVICE_FETCH_ALLOW_ORIGINS: "http://127.0.0.1:41001/in, http://localhost:41002" });
    expect(s.fetchAllowOrigins).toEqual(["http://127.0.0.1:41001", "http://localhost:41002"]);
    expect(() => loadSettings({}, { TARVINE_SERVICE_FETCH_ALLOW_ORIGINS: "127.0.0.1:41001" })).toThrow();
  });
});
