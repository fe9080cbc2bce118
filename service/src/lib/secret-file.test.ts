import { mkdtempSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { readOrCreateSecret } from "./secret-file.js";

const tempFile = () => join(mkdtempSync(join(tmpdir(), "tarvine-secret-")), "auth-secret");

describe("readOrCreateSecret", () => {
  it("makes an owner-only secret once and reads the same one afterwards, leaving no temporary file", () => {
    const path = tempFile();
    const first = readOrCreateSecret(path);
    expect(first.length).toBeGreaterThanOrEqual(32);
    expect(statSync(path).mode & 0o777).toBe(0o600);
    expect(readOrCreateSecret(path)).toBe(first);
    expect(readdirSync(join(path, ".."))).toEqual(["auth-secret"]);
  });

  it.each([
    ["a secret written by an earlier version", `${"k".repeat(43)}\n`, true],
    ["a secret too short to sign with", "short\n", false],
    ["an empty file", "", false],
  ])("%s", (_name, content, kept) => {
    const path = tempFile();
    writeFileSync(path, content, { mode: 0o644 });
    const secret = readOrCreateSecret(path);
    if (kept) expect(secret).toBe(content.trim());
    else {
      expect(secret.length).toBeGreaterThanOrEqual(32);
      expect(readFileSync(path, "utf8").trim()).toBe(secret);
      expect(statSync(path).mode & 0o777).toBe(0o600);
    }
  });
});
