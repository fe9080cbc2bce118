import { createHmac, timingSafeEqual } from "node:crypto";

/** The HMACs a hub may sign content with; anything else counts as unsigned. */
const METHODS = new Set(["sha1", "sha256", "sha384", "sha512"]);

/**
 * Whether `header` (`X-Hub-Signature: <method>=<hex>`) is the HMAC of `body` under `secret`. Compared
 * in constant time; a missing, malformed or unknown-method header is no signature.
 */
export function signatureMatches(secret: string, header: string | null | undefined, body: Buffer): boolean {
  const match = /^\s*([a-z0-9]+)=([0-9a-f]+)\s*$/i.exec(header ?? "");
  if (!match) return false;
  const method = match[1].toLowerCase();
  if (!METHODS.has(method)) return false;
  const expected = createHmac(method, secret).update(body).digest();
  const given = Buffer.from(match[2], "hex");
  return given.length === expected.length && timingSafeEqual(given, expected);
}
