import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { CredentialBox } from "./credentials.js";

const dirs: string[] = [];
function tempDir() {
  const d = mkdtempSync(join(tmpdir(), "tarvine-credentials-"));
  dirs.push(d);
  return d;
}
afterEach(() => {
  for (const d of dirs.splice(0)) rmSync(d, { recursive: true, force: true });
});

describe("credential box", () => {
  it("keeps one owner-only key in the data directory and opens what it sealed after a restart", () => {
    const dir = tempDir();
    const sealed = CredentialBox.inDataDir(dir).seal("u1/readwise", { access_token: "rw-secret" });
    expect(sealed).not.toContain("rw-secret");
    expect(statSync(join(dir, "integrations-key")).mode & 0o777).toBe(0o600);
    expect(CredentialBox.inDataDir(dir).open("u1/readwise", sealed)).toEqual({ access_token: "rw-secret" });
  });

  it("opens nothing sealed for another owner, under another key, altered, or not sealed at all", () => {
    const box = CredentialBox.inDataDir(tempDir());
    const sealed = box.seal("u1/readwise", { access_token: "rw-secret" });
    const [format, iv, tag, body] = sealed.split(":");
    const flipped = Buffer.from(body, "base64");
    flipped[0] ^= 1;
    for (const [owner, text, by] of [
      ["u2/readwise", sealed, box],
      ["u1/raindrop", sealed, box],
      ["u1/readwise", sealed, CredentialBox.inDataDir(tempDir())],
      ["u1/readwise", [format, iv, tag, flipped.toString("base64")].join(":"), box],
      ["u1/readwise", '{"access_token":"rw-secret"}', box],
      ["u1/readwise", "v1:::", box],
    ] as const) {
      expect(by.open(owner, text), `${owner} ${text.slice(0, 20)}`).toBeNull();
    }
  });

  it("refuses a damaged key file instead of replacing it", () => {
    const dir = tempDir();
    writeFileSync(join(dir, "integrations-key"), "c2hvcnQ=\n");
    expect(() => CredentialBox.inDataDir(dir)).toThrow(/32-byte key/);
    expect(readFileSync(join(dir, "integrations-key"), "utf8")).toBe("c2hvcnQ=\n");
  });
});
