import { describe, expect, it } from "vitest";
import { isRegistrationCancel } from "./passkey-errors";

describe("isRegistrationCancel", () => {
  it.each([
    [{ code: "ERROR_CEREMONY_ABORTED", message: "Registration cancelled" }, true],
    [
      { code: "ERROR_PASSTHROUGH_SEE_CAUSE_PROPERTY", message: "The operation either timed out or was not allowed." },
      true,
    ],
    [Object.assign(new Error("denied"), { name: "NotAllowedError" }), true],
    [{ code: "ERROR_AUTHENTICATOR_PREVIOUSLY_REGISTERED", message: "Previously registered" }, false],
    [{ code: "UNKNOWN_ERROR", message: "Failed to fetch" }, false],
    [null, false],
  ])("%j → %s", (error, cancelled) => {
    expect(isRegistrationCancel(error)).toBe(cancelled);
  });
});
