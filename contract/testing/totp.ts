import { createHmac } from "node:crypto";

const BASE32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

/** The bytes of a base32 text (RFC 4648, upper or lower case, "=" padding optional). */
export function base32Bytes(text: string): Buffer {
  let bits = "";
  for (const ch of text.replace(/=+$/, "").toUpperCase()) {
    const value = BASE32.indexOf(ch);
    // A stray character would otherwise turn into a different key and a code that never matches.
    if (value < 0) throw new Error(`not a base32 secret: ${JSON.stringify(text)}`);
    bits += value.toString(2).padStart(5, "0");
  }
  return Buffer.from((bits.match(/.{8}/g) ?? []).map((byte) => parseInt(byte, 2)));
}

/**
 * The six-digit RFC 6238 code (HMAC-SHA1, 30-second steps) for a base32 secret at a moment in
 * milliseconds. Tests compute it themselves rather than trust the service's own arithmetic.
 */
export function totp(secretB32: string, at = Date.now()): string {
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(at / 1000 / 30)));
  const mac = createHmac("sha1", base32Bytes(secretB32)).update(counter).digest();
  const offset = mac[mac.length - 1] & 15;
  return String((mac.readUInt32BE(offset) & 0x7fffffff) % 1_000_000).padStart(6, "0");
}
