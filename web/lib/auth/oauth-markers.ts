// Markers of a social sign-in in progress, kept in both session and local
// storage: the sign-in finishes in the system browser and comes back as a
// link, possibly into a fresh document.

export const OAUTH_DESTINATION = "__oauth_destination";
export const OAUTH_IN_PROGRESS = "__oauth_in_progress";
export const OAUTH_IN_PROGRESS_TS = "__oauth_in_progress_ts";
export const OAUTH_CONNECT = "__oauth_connect";
export const OAUTH_WINDOW_MS = 300_000;

function stores(): Storage[] {
  const result: Storage[] = [];
  try {
    result.push(sessionStorage);
  } catch {}
  try {
    result.push(localStorage);
  } catch {}
  return result;
}

export function markOAuthStarted(destination: string, now: number, connect = false): void {
  for (const store of stores()) {
    store.setItem(OAUTH_DESTINATION, destination);
    store.setItem(OAUTH_IN_PROGRESS, "1");
    store.setItem(OAUTH_IN_PROGRESS_TS, String(now));
    if (connect) store.setItem(OAUTH_CONNECT, "1");
  }
}

export function clearOAuthMarkers(): void {
  for (const store of stores()) {
    store.removeItem(OAUTH_DESTINATION);
    store.removeItem(OAUTH_IN_PROGRESS);
    store.removeItem(OAUTH_IN_PROGRESS_TS);
    store.removeItem(OAUTH_CONNECT);
  }
}

function read(key: string): string | null {
  for (const store of stores()) {
    const value = store.getItem(key);
    if (value !== null) return value;
  }
  return null;
}

/** When the social sign-in was started, or null. */
export function oauthStartedAt(): number | null {
  const value = Number(read(OAUTH_IN_PROGRESS_TS));
  return Number.isFinite(value) && value > 0 ? value : null;
}

export function oauthStartedRecently(now: number): boolean {
  const started = oauthStartedAt();
  return started !== null && now - started < OAUTH_WINDOW_MS && now >= started;
}

export function oauthDestination(): string | null {
  return read(OAUTH_DESTINATION);
}

export function isOAuthConnect(): boolean {
  return read(OAUTH_CONNECT) === "1";
}
