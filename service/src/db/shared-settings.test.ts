import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { claimSqliteFile, DatabaseInUse, openDatabase } from "./database.js";
import { loadSharedKeys } from "../lib/keys.js";
import { freshDatabase, quickUser, seedFeed, startTestService, type TestService } from "../test/harness.js";

const onPostgres = !!inject("postgresAdminUrl");

describe.runIf(onPostgres)("instances sharing one PostgreSQL database", () => {
  let first: TestService;
  let second: TestService;
  beforeAll(async () => {
    // Each with its own data and key directories, as on separate machines, and its own address.
    first = await startTestService({ authSecret: "", integrationsKey: "", publicOrigin: "http://127.0.0.1:41001", port: 41001 });
    second = await startTestService({ database: first.settings.database, authSecret: "", integrationsKey: "", publicOrigin: "http://127.0.0.1:41002", port: 41002, readLaterBase: "http://127.0.0.1:41002/demo/read-later" });
  });
  afterAll(async () => {
    await second?.dispose();
    await first?.dispose();
  });

  it("accept each other's sessions and open the read-later credentials the other sealed", async () => {
    const u = await quickUser(first, { confirmed: true });
    expect((await second.json("GET", "/api/auth/get-session", { token: u.token })).body?.user?.id).toBe(u.userId);
    expect((await first.json("POST", "/v1/integrations/readwise", { token: u.token, body: { config: { access_token: "rw-secret-token" } } })).status).toBe(201);
    const { items } = await seedFeed(first, u.userId, { title: "Shared keys", count: 1 });
    // Sealed by the first; the second must open it to send (else it asks for the link again, 409).
    const sent = await second.json("POST", `/v1/items/${items[0].id}/read-later?service=readwise`, { token: u.token });
    expect(sent.status, JSON.stringify(sent.body)).toBe(200);
    expect(sent.body.message).toBe("Sent to Readwise");
  });

  it("take the first instance's public origin, so the demo's and the catalogue's addresses agree", () => {
    expect(second.settings.publicOrigin).toBe("http://127.0.0.1:41001");
  });

  it("agree on one pair of keys when several start at once, and adopt a key file an earlier single instance made", async () => {
    const dir = mkdtempSync(join(tmpdir(), "tarvine-keys-"));
    const database = await freshDatabase(dir);
    if (database.target.kind !== "postgres") throw new Error("expected PostgreSQL");
    const opened = Array.from({ length: 4 }, () => openDatabase(database.target));
    try {
      const configDirs = opened.map((_, i) => join(dir, `config-${i}`));
      configDirs.forEach((d) => mkdirSync(d));
      // One of them ran alone before and has its own signing secret: sessions it signed stay valid.
      writeFileSync(join(configDirs[2], "auth-secret"), "an-earlier-instance-signing-secret-of-length\n");
      const keys = await Promise.all(opened.map((o, i) => loadSharedKeys(o.db, { configDir: configDirs[i], dataDir: join(dir, `data-${i}`) })));
      expect(new Set(keys.map((k) => k.authSecret)).size).toBe(1);
      expect(new Set(keys.map((k) => k.integrationsKey.toString("base64"))).size).toBe(1);
      expect(keys[0].integrationsKey.length).toBe(32);
      // Whichever instance won the start, a later start with the file adopts nothing new.
      const again = await loadSharedKeys(opened[0].db, { configDir: configDirs[2], dataDir: dir });
      expect(again.authSecret).toBe(keys[0].authSecret);
      // A key given in the configuration wins over the database's.
      const given = await loadSharedKeys(opened[0].db, { configDir: dir, dataDir: dir, authSecret: "x".repeat(40) });
      expect(given.authSecret).toBe("x".repeat(40));
      expect(given.integrationsKey.equals(keys[0].integrationsKey)).toBe(true);
    } finally {
      await Promise.all(opened.map((o) => o.close()));
      await database.drop();
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it("adopt an existing single instance's key file when the database holds none yet", async () => {
    const dir = mkdtempSync(join(tmpdir(), "tarvine-keys-"));
    const database = await freshDatabase(dir);
    const opened = openDatabase(database.target);
    try {
      mkdirSync(join(dir, "config"));
      writeFileSync(join(dir, "config", "auth-secret"), "an-earlier-instance-signing-secret-of-length\n");
      const keys = await loadSharedKeys(opened.db, { configDir: join(dir, "config"), dataDir: dir });
      expect(keys.authSecret).toBe("an-earlier-instance-signing-secret-of-length");
    } finally {
      await opened.close();
      await database.drop();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe.skipIf(onPostgres)("a SQLite database", () => {
  it("serves one process: a second service on the same file is refused until the first stops", async () => {
    const first = await startTestService();
    try {
      await expect(startTestService({ dataDir: first.settings.dataDir, database: first.settings.database })).rejects.toThrow(/already used by another tarvine-service process.*PostgreSQL/s);
      // The first is not disturbed by the refused start.
      expect((await first.call("GET", "/health")).status).toBe(200);
    } finally {
      await first.dispose();
    }
    const dir = mkdtempSync(join(tmpdir(), "tarvine-lock-"));
    try {
      const path = join(dir, "service.sqlite");
      // A lock left by a process that has ended (no such pid) is taken over; the release frees the file.
      writeFileSync(`${path}.lock`, `999999999 ${(await import("node:os")).hostname()}\n`);
      const release = claimSqliteFile(path);
      expect(() => claimSqliteFile(path)).toThrow(DatabaseInUse);
      release();
      claimSqliteFile(path)();
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
