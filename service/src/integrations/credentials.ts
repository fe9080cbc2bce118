import { createCipheriv, createDecipheriv, randomBytes } from "node:crypto";
import { join } from "node:path";
import { readOrCreateKey } from "../lib/secret-file.js";

const FORMAT = "v1";
const KEY_FILE = "integrations-key";

/**
 * Seals read-later credentials with AES-256-GCM before they reach the database. The key lives in
 * the data directory, apart from the database, so a copy of the database alone reveals nothing.
 * Each sealed text is bound to its owner and service: a row copied to another account or service
 * fails to open instead of lending its credentials.
 */
export class CredentialBox {
  constructor(private readonly key: Buffer) {
    if (key.length !== 32) throw new Error("credential key must be 32 bytes");
  }

  static inDataDir(dataDir: string) {
    return new CredentialBox(readOrCreateKey(join(dataDir, KEY_FILE), 32));
  }

  seal(owner: string, value: unknown): string {
    const iv = randomBytes(12);
    const cipher = createCipheriv("aes-256-gcm", this.key, iv);
    cipher.setAAD(Buffer.from(owner));
    const body = Buffer.concat([cipher.update(JSON.stringify(value), "utf8"), cipher.final()]);
    return [FORMAT, iv, cipher.getAuthTag(), body].map((p) => (typeof p === "string" ? p : p.toString("base64"))).join(":");
  }

  /** The sealed value, or null when the text was not sealed by this key for this owner. */
  open(owner: string, sealed: string): unknown {
    const [format, iv, tag, body, ...rest] = sealed.split(":");
    if (format !== FORMAT || !iv || !tag || body === undefined || rest.length) return null;
    try {
      const decipher = createDecipheriv("aes-256-gcm", this.key, Buffer.from(iv, "base64"));
      decipher.setAAD(Buffer.from(owner));
      decipher.setAuthTag(Buffer.from(tag, "base64"));
      const text = Buffer.concat([decipher.update(Buffer.from(body, "base64")), decipher.final()]).toString("utf8");
      return JSON.parse(text);
    } catch {
      return null;
    }
  }
}

/** The owner a sealed integration config is bound to. */
export const integrationOwner = (userId: string, service: string) => `${userId}/${service}`;
