import { randomBytes } from "node:crypto";
import { chmodSync, linkSync, mkdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";

function readKey(path: string, bytes: number): Buffer {
  const key = Buffer.from(readFileSync(path, "utf8").trim(), "base64");
  // Never replaced: a new key would make everything sealed with the old one unreadable.
  if (key.length !== bytes) throw new Error(`${path} does not hold a ${bytes}-byte key`);
  return key;
}

/**
 * Puts `content` at `path` unless a file is already there: written owner-only under a temporary
 * name and then linked into place, so no reader ever sees a partial file, no other account can
 * read it, and of two processes starting at once the first one's file is the one both use.
 */
function placeOnce(path: string, content: string) {
  const part = `${path}.${process.pid}.part`;
  try {
    writeFileSync(part, content, { mode: 0o600 });
    try {
      linkSync(part, path);
    } catch (err) {
      if ((err as NodeJS.ErrnoException).code !== "EEXIST") throw err;
    }
  } finally {
    rmSync(part, { force: true });
  }
}

/**
 * Makes sure `path` is a directory only its owner can enter: created 0700, or tightened to 0700
 * when an earlier version (or the umask) left it open to others.
 */
export function privateDir(path: string) {
  mkdirSync(path, { recursive: true, mode: 0o700 });
  if ((statSync(path).mode & 0o077) !== 0) chmodSync(path, 0o700);
}

/** Takes read and write access away from everyone but the owner of `path`, if it exists. */
export function ownerOnly(path: string) {
  let mode: number;
  try {
    mode = statSync(path).mode;
  } catch (err) {
    if ((err as NodeJS.ErrnoException).code === "ENOENT") return;
    throw err;
  }
  if ((mode & 0o077) !== 0) chmodSync(path, mode & 0o700);
}

/**
 * Moves a secret file kept where an earlier version put it (`from`) to `to`, once: the copy is
 * placed owner-only and whole (as `placeOnce` does), and the old file goes only when `to` holds
 * the same secret. When `to` already holds another one the old file stays where it is, untouched,
 * and the answer says so, so that nothing sealed under it is lost.
 */
export function moveSecretOnce(from: string, to: string): "moved" | "absent" | "conflict" {
  let content: string;
  try {
    content = readFileSync(from, "utf8");
  } catch (err) {
    if ((err as NodeJS.ErrnoException).code === "ENOENT") return "absent";
    throw err;
  }
  placeOnce(to, content);
  if (readFileSync(to, "utf8").trim() !== content.trim()) return "conflict";
  rmSync(from, { force: true });
  return "moved";
}

/** Reads a key kept in a file of its own (`bytes` random bytes as base64), or makes one. */
export function readOrCreateKey(path: string, bytes: number): Buffer {
  try {
    return readKey(path, bytes);
  } catch (err) {
    if ((err as NodeJS.ErrnoException).code !== "ENOENT") throw err;
  }
  placeOnce(path, `${randomBytes(bytes).toString("base64")}\n`);
  return readKey(path, bytes);
}

const readText = (path: string) => readFileSync(path, "utf8").trim();

/**
 * Reads a text secret kept in a file of its own, or makes one of 32 random bytes. A file holding
 * fewer than `minLength` characters is not a secret worth keeping: it is replaced in one rename,
 * still owner-only.
 */
export function readOrCreateSecret(path: string, minLength = 32): string {
  let current: string | null = null;
  try {
    current = readText(path);
  } catch (err) {
    if ((err as NodeJS.ErrnoException).code !== "ENOENT") throw err;
  }
  if (current !== null && current.length >= minLength) return current;
  const fresh = `${randomBytes(32).toString("base64url")}\n`;
  if (current === null) {
    placeOnce(path, fresh);
  } else {
    const part = `${path}.${process.pid}.part`;
    writeFileSync(part, fresh, { mode: 0o600 });
    renameSync(part, path);
  }
  return readText(path);
}
