import { describe, expect, it } from "vitest";
import { isPasskeyCancel } from "./errors";

describe("isPasskeyCancel", () => {
  it.each([
    [
      "a NotAllowedError",
      { name: "NotAllowedError", message: "The operation either timed out or was not allowed." },
      true,
    ],
    ["a message naming NotAllowedError", { message: "NotAllowedError: denied" }, true],
    ["a message with user aborted", { name: "AbortError", message: "The user aborted a request." }, true],
    ["a message with cancelled", { code: "AUTH_CANCELLED", message: "Auth cancelled" }, true],
    ["a refusal by the service", { code: "PASSKEY_NOT_FOUND", message: "Passkey not found" }, false],
    ["a network failure", new TypeError("Failed to fetch"), false],
    ["an error without a message", {}, false],
    ["nothing", null, false],
  ])("%s -> %s", (_label, error, cancelled) => {
    expect(isPasskeyCancel(error)).toBe(cancelled);
  });
});
