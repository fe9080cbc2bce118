import { describe, expect, it } from "vitest";
import { base32Bytes, totp } from "../../../contract/testing/totp.js";

// The SHA-1 vectors of RFC 6238's appendix (key "12345678901234567890"), last six digits.
const RFC_SECRET = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

describe("totp", () => {
  it.each([
    [59, "287082"],
    [1111111109, "081804"],
    [1111111111, "050471"],
    [1234567890, "005924"],
    [2000000000, "279037"],
    [20000000000, "353130"],
  ])("gives the published code at %i s", (seconds, code) => {
    expect(totp(RFC_SECRET, seconds * 1000)).toBe(code);
  });

  it("reads lower case and padding as the same secret", () => {
    expect(totp(RFC_SECRET.toLowerCase() + "====", 59_000)).toBe("287082");
    expect(base32Bytes("MZXW6===").toString()).toBe("foo");
  });

  it("refuses a secret with a character outside base32", () => {
    expect(() => totp("GEZDGNBV1Y3TQOJQ")).toThrow(/not a base32 secret/);
  });
});
