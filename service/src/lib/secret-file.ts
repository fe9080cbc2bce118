import { randomBytes } from "node:crypto";
import { linkSync, readFileSync, rmSync, writeFileSync } from "node:fs";

function readKey(path: string, bytes: number): Buffer {
  const key = Buffer.from(readFileSync(path, "utf8").trim(), "base64");
  // Never replaced: a new key would make everything sealed with the old one unreadable.
  if (key.length !== bytes) throw new Error(`${path} does not hold a ${bytes}-byte key`);
  return key;
}

/**
 * Reads a key kept in a file of its own, or makes one: `bytes` random bytes as base64, written
 * owner-only under a temporary name and then linked into place, so no reader ever sees a partial
 * key, no other account can read it, and two processes starting at once end up with the same key.
 */
export function readOrCreateKey(path: string, bytes: number): Buffer {
  try {
    return readKey(path, bytes);
  } catch (err) {
    if ((err as NodeJS.ErrnoException).code !== "ENOENT") throw err;
  }
  const part = `${path}.${process.pid}.part`;
  try {
    writeFileSync(part, `${randomBytes(bytes).toString("base64")}\n`, { mode: 0o600 });
    try {
      linkSync(part, path);
    } catch (err) {
      if ((err as NodeJS.ErrnoException).code !== "EEXIST") throw err;
    }
  } finally {
    rmSync(part, { force: true });
  }
  return readKey(path, bytes);
}
