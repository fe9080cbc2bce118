import { createCipheriv, createDecipheriv, randomBytes } from "node:crypto";

const FORMAT = "v1";

/**
 * Seals values with AES-256-GCM before they reach the database, so a copy of the database alone
 * reveals nothing. Each sealed text is bound to its owner (any text naming the row it belongs to):
 * a value copied to another row fails to open instead of lending its secret.
 */
export class SealedBox {
  constructor(private readonly key: Buffer) {
    if (key.length !== 32) throw new Error("a sealing key must be 32 bytes");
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
