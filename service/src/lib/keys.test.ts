import { randomBytes } from "node:crypto";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AUTH_SECRET_FILE, INTEGRATIONS_KEY_FILE, loadServiceKeys, SecretHashes, WebhookSecretBox } from "./keys.js";

const dirs: string[] = [];
/** A data directory and a configuration directory of their own, the latter not made yet. */
function place() {
  const root = mkdtempSync(join(tmpdir(), "tarvine-keys-"));
  dirs.push(root);
  const dataDir = join(root, "data");
  mkdirSync(dataDir);
  return { dataDir, configDir: join(root, "config", "tarvine-service") };
}
afterEach(() => {
  for (const d of dirs.splice(0)) rmSync(d, { recursive: true, force: true });
});

const mode = (path: string) => statSync(path).mode & 0o777;
const OLD_SECRET = "an-auth-secret-written-by-an-earlier-version-0123456789";
const OLD_KEY = randomBytes(32).toString("base64");

describe("where the service's keys come from", () => {
  it("makes both keys once, owner-only, in the configuration directory and never in the data directory", () => {
    const p = place();
    const first = loadServiceKeys(p);
    expect(first.authSecret.length).toBeGreaterThanOrEqual(32);
    expect(first.integrationsKey).toHaveLength(32);
    expect(mode(p.configDir)).toBe(0o700);
    for (const name of [AUTH_SECRET_FILE, INTEGRATIONS_KEY_FILE]) expect(mode(join(p.configDir, name)), name).toBe(0o600);
    expect(readdirSync(p.dataDir)).toEqual([]);
    expect(loadServiceKeys(p)).toEqual(first);
  });

  it("moves the key files an earlier version kept beside the database, once, keeping their keys", () => {
    const p = place();
    writeFileSync(join(p.dataDir, AUTH_SECRET_FILE), `${OLD_SECRET}\n`, { mode: 0o644 });
    writeFileSync(join(p.dataDir, INTEGRATIONS_KEY_FILE), `${OLD_KEY}\n`, { mode: 0o644 });
    const keys = loadServiceKeys(p);
    expect(keys.authSecret).toBe(OLD_SECRET);
    expect(keys.integrationsKey.toString("base64")).toBe(OLD_KEY);
    expect(readdirSync(p.dataDir)).toEqual([]);
    for (const name of [AUTH_SECRET_FILE, INTEGRATIONS_KEY_FILE]) expect(mode(join(p.configDir, name)), name).toBe(0o600);
    expect(readdirSync(p.configDir).sort()).toEqual([AUTH_SECRET_FILE, INTEGRATIONS_KEY_FILE]);
  });

  it("keeps the configuration's key when an old file in the data directory differs, leaving that file alone", () => {
    const p = place();
    const kept = loadServiceKeys(p);
    writeFileSync(join(p.dataDir, INTEGRATIONS_KEY_FILE), `${OLD_KEY}\n`);
    expect(loadServiceKeys(p).integrationsKey).toEqual(kept.integrationsKey);
    expect(readFileSync(join(p.dataDir, INTEGRATIONS_KEY_FILE), "utf8")).toBe(`${OLD_KEY}\n`);
  });

  it("takes keys given in the environment over any file, and writes none", () => {
    const p = place();
    writeFileSync(join(p.dataDir, AUTH_SECRET_FILE), `${OLD_SECRET}\n`);
    const given = { authSecret: "a-secret-from-the-environment-0123456789abcdef", integrationsKey: randomBytes(32).toString("base64") };
    const keys = loadServiceKeys({ ...p, ...given });
    expect(keys.authSecret).toBe(given.authSecret);
    expect(keys.integrationsKey.toString("base64")).toBe(given.integrationsKey);
    expect(existsSync(p.configDir)).toBe(false);
  });

  it("tightens a configuration directory left open to others, and refuses a damaged key file instead of replacing it", () => {
    const p = place();
    mkdirSync(p.configDir, { recursive: true });
    chmodSync(p.configDir, 0o755);
    writeFileSync(join(p.configDir, INTEGRATIONS_KEY_FILE), "c2hvcnQ=\n");
    expect(() => loadServiceKeys(p)).toThrow(/32-byte key/);
    expect(mode(p.configDir)).toBe(0o700);
    expect(readFileSync(join(p.configDir, INTEGRATIONS_KEY_FILE), "utf8")).toBe("c2hvcnQ=\n");
  });
});

describe("what is derived from the keys", () => {
  it("hashes each kind of secret with a key of its own, the same way every time", () => {
    const a = new SecretHashes(OLD_SECRET);
    const b = new SecretHashes(`${OLD_SECRET}x`);
    expect(a.sessionToken("tok")).toBe(new SecretHashes(OLD_SECRET).sessionToken("tok"));
    const all = [a.sessionToken("123456"), a.code("123456"), a.identifier("123456"), b.code("123456")];
    expect(new Set(all).size).toBe(all.length);
    for (const h of all) expect(h).not.toContain("123456");
  });

  it("opens a webhook's secret only for that webhook and under the same key", () => {
    const key = randomBytes(32);
    const box = new WebhookSecretBox(key);
    const sealed = box.seal("hook-1", "whsec_abc");
    expect(sealed).not.toContain("abc");
    expect(new WebhookSecretBox(key).open("hook-1", sealed)).toBe("whsec_abc");
    expect(box.open("hook-2", sealed)).toBeNull();
    expect(new WebhookSecretBox(randomBytes(32)).open("hook-1", sealed)).toBeNull();
    expect(box.open("hook-1", "whsec_abc")).toBeNull();
  });
});
