import { randomBytes } from "node:crypto";
import { describe, expect, it } from "vitest";
import { SealedBox } from "./sealed-box.js";

describe("sealed box", () => {
  it("opens what it sealed, and nothing sealed for another owner, under another key, altered, or not sealed at all", () => {
    const box = new SealedBox(randomBytes(32));
    const sealed = box.seal("u1/readwise", { access_token: "rw-secret" });
    expect(sealed).not.toContain("rw-secret");
    expect(box.open("u1/readwise", sealed)).toEqual({ access_token: "rw-secret" });

    const [format, iv, tag, body] = sealed.split(":");
    const flipped = Buffer.from(body, "base64");
    flipped[0] ^= 1;
    for (const [owner, text, by] of [
      ["u2/readwise", sealed, box],
      ["u1/raindrop", sealed, box],
      ["u1/readwise", sealed, new SealedBox(randomBytes(32))],
      ["u1/readwise", [format, iv, tag, flipped.toString("base64")].join(":"), box],
      ["u1/readwise", '{"access_token":"rw-secret"}', box],
      ["u1/readwise", "v1:::", box],
    ] as const) {
      expect(by.open(owner, text), `${owner} ${text.slice(0, 20)}`).toBeNull();
    }
  });

  it("refuses a key of the wrong length", () => {
    expect(() => new SealedBox(randomBytes(16))).toThrow(/32 bytes/);
  });
});
