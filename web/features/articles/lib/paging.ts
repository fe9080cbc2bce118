// The retry rule for further pages: one quiet retry after a second, then
// give up and let the user ask again.

export const RETRYING_TEXT = "Retrying to load more articles...";
export const FAILED_TEXT = "Failed to load more articles. Please try again.";
export const RETRY_DELAY_MS = 1000;
export const FAILED_TOAST_MS = 10_000;

export interface RetryHooks {
  /** Called once before the single retry. */
  onRetrying(): void;
  wait(ms: number): Promise<void>;
}

/** Loads a page, retrying once after RETRY_DELAY_MS; the second failure is thrown. */
export async function loadWithOneRetry<T>(load: () => Promise<T>, hooks: RetryHooks): Promise<T> {
  try {
    return await load();
  } catch {
    hooks.onRetrying();
    await hooks.wait(RETRY_DELAY_MS);
    return load();
  }
}
