// Which link of a batch to act on. Links arrive live (while the program runs)
// or stored (asked for at start-up and whenever the window becomes visible
// again, so the same link can come back many times).

export const LINK_SCHEME = "tarvine";
export const AUTH_LINK_PREFIX = `${LINK_SCHEME}://auth/`;
/** A stored sign-in link counts only this long after the sign-in was started. */
export const OAUTH_WINDOW_MS = 300_000;

export interface DispatchState {
  lastAuthLink: string | null;
  lastWebLink: string | null;
  authBusy: boolean;
  /** When a social sign-in was started (ms), or null. */
  oauthStartedAt: number | null;
}

export type LinkDecision =
  { kind: "auth"; url: string } | { kind: "web"; url: string; path: string } | { kind: "none" };

export function decideDeepLink(
  urls: readonly string[] | null | undefined,
  source: "live" | "stored",
  state: DispatchState,
  webOrigins: readonly string[],
  now: number,
): LinkDecision {
  if (!urls || urls.length === 0) return { kind: "none" };

  const authLink = urls.find((url) => url.startsWith(AUTH_LINK_PREFIX));
  if (authLink !== undefined) {
    if (authLink === state.lastAuthLink || state.authBusy) return { kind: "none" };
    if (source === "stored") {
      const started = state.oauthStartedAt;
      if (started === null || now - started >= OAUTH_WINDOW_MS || now < started) return { kind: "none" };
    }
    return { kind: "auth", url: authLink };
  }

  for (const url of urls) {
    let parsed: URL;
    try {
      parsed = new URL(url);
    } catch {
      continue;
    }
    if (!webOrigins.includes(parsed.origin)) continue;
    if (parsed.pathname.startsWith("//")) return { kind: "none" };
    if (source === "stored" && url === state.lastWebLink) return { kind: "none" };
    return { kind: "web", url, path: `${parsed.pathname}${parsed.search}` };
  }
  return { kind: "none" };
}
