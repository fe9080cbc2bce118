import { isAuthError, isNetworkError } from "./errors";

/**
 * Milliseconds to wait before retry number `retryCount` (1-based as SWR
 * counts), or null for no retry. `random` is a number in [0, 1).
 */
export function retryDelay(error: unknown, retryCount: number, offline: boolean, random: number): number | null {
  if (offline) return null;
  const code = (error as { code?: unknown } | null)?.code;
  if (isNetworkError(error) || code === "NETWORK_ERROR") return null;
  if (isAuthError(error)) return retryCount <= 1 ? 1000 : null;
  const status = (error as { status?: unknown } | null)?.status;
  if (typeof status === "number" && status >= 400 && status < 500 && status !== 429) return null;
  if (retryCount > 3) return null;
  const n = retryCount - 1;
  return Math.min(1000 * 2 ** n, 30_000) + Math.floor(random * 1000);
}
