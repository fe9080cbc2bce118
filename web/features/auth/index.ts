// What other features use of sign-in and identity checks.
export { IdentityDialog, type IdentityAnswer } from "./components/identity-dialog";
export { CodeInput } from "./components/code-input";
export { authErrorMessage, isPasskeyCancel, settle } from "./lib/errors";
export { resendLabel, useCountdown } from "./lib/countdown";
