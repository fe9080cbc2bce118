/** The message of a failed authentication call, or the fallback. */
export function authErrorMessage(error: unknown, fallback: string): string {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === "string" && message !== "" ? message : fallback;
}

export function authErrorCode(error: unknown): string | undefined {
  const code = (error as { code?: unknown } | null)?.code;
  return typeof code === "string" ? code : undefined;
}

/** A passkey prompt the user dismissed. */
export function isPasskeyCancel(error: unknown): boolean {
  const name = (error as { name?: unknown } | null)?.name;
  const message = String((error as { message?: unknown } | null)?.message ?? "");
  return (
    name === "NotAllowedError" ||
    message.includes("NotAllowedError") ||
    message.includes("user aborted") ||
    message.includes("cancelled")
  );
}

/**
 * Runs an authentication client call. The client answers refusals as
 * `{ error }` but throws when no answer came at all; both come back as
 * `{ error }` so that a form never stays busy.
 */
export async function settle<T>(
  call: () => Promise<{ data: T; error: unknown }>,
): Promise<{ data: T | null; error: unknown }> {
  try {
    return await call();
  } catch (error) {
    return { data: null, error: error ?? new Error("no answer") };
  }
}
