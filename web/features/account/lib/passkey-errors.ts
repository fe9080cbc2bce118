import { isPasskeyCancel } from "@/features/auth";

/**
 * A registration the user dismissed. Browsers report a closed prompt as
 * "NotAllowedError", which the credential helpers pass on under a generic
 * code with the browser's own wording, or as an aborted ceremony.
 */
export function isRegistrationCancel(error: unknown): boolean {
  const e = (error ?? {}) as { code?: unknown; message?: unknown };
  if (e.code === "ERROR_CEREMONY_ABORTED") return true;
  if (isPasskeyCancel(error)) return true;
  return /not allowed|registration cancelled/i.test(String(e.message ?? ""));
}
