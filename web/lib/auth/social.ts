// Social sign-in. Inside the shell it runs in the system browser and comes
// back as a tarvine://auth/... link; in a browser it returns to /sso.

import { serviceAddresses } from "../config";
import { isInShell, openExternal } from "../shell/bridge";
import { setSessionToken } from "../shell/commands";
import { loadAuthClient } from "./load-client";
import { setTokenCache } from "./token";
import { sanitizeRedirect } from "./redirect";
import { socialErrorText } from "./social-errors";
import { clearOAuthMarkers, isOAuthConnect, markOAuthStarted, oauthDestination } from "./oauth-markers";

export const SIGN_IN_LINK = "tarvine://auth/callback";
export const CONNECT_LINK = "tarvine://auth/connect";

export type Provider = "google" | "apple";

const START_FAILED = "Failed to start sign in. Please try again.";

function refusalText(error: { message?: string } | null | undefined): string {
  return error?.message || START_FAILED;
}

/** Starts a social sign-in. Resolves with an error text to show, or null. */
export async function startSocialSignIn(provider: Provider, redirectUrl: string | null): Promise<string | null> {
  const destination = sanitizeRedirect(redirectUrl, window.location.origin);
  if (!isInShell()) {
    const callbackURL = `${window.location.origin}/sso?redirect_url=${encodeURIComponent(destination)}`;
    try {
      const authClient = await loadAuthClient();
      const result = await authClient.signIn.social({
        provider,
        callbackURL,
        errorCallbackURL: `${window.location.origin}/sign-in`,
      });
      return result.error ? refusalText(result.error) : null;
    } catch {
      return START_FAILED;
    }
  }
  markOAuthStarted(destination, Date.now());
  try {
    const authClient = await loadAuthClient();
    const result = await authClient.signIn.social({
      provider,
      callbackURL: `${serviceAddresses.authBase}/native-redirect?destination=${encodeURIComponent(SIGN_IN_LINK)}`,
      errorCallbackURL: SIGN_IN_LINK,
      disableRedirect: true,
    });
    const url = result.data?.url;
    if (!url) {
      clearOAuthMarkers();
      return refusalText(result.error);
    }
    await openExternal(url);
    return null;
  } catch {
    // No answer, or no system browser to hand the address to: nothing is in progress.
    clearOAuthMarkers();
    return START_FAILED;
  }
}

export interface LinkOutcome {
  /** Where to go, as a full document load. */
  location: string;
  /** An error text to show first, if any. */
  error?: string;
  success?: string;
}

/** Finishes a social sign-in from its return link. */
export async function finishSocialSignIn(link: string): Promise<LinkOutcome> {
  const connect = link.startsWith(CONNECT_LINK) || isOAuthConnect();
  try {
    const url = new URL(link);
    const error = url.searchParams.get("error");
    const token = url.searchParams.get("token");
    if (connect) {
      if (error) return { location: "/settings/account", error: "Failed to link account. Please try again." };
      return { location: "/settings/account", success: "Account linked successfully" };
    }
    if (error) return { location: "/sign-in", error: socialErrorText(error) };
    if (token) {
      setTokenCache(token);
      await setSessionToken(token);
    }
    const destination = sanitizeRedirect(oauthDestination(), window.location.origin);
    return { location: destination };
  } catch {
    return {
      location: connect ? "/settings/account" : "/sign-in",
      error: connect ? "Failed to link account. Please try again." : "Authentication failed. Please try again.",
    };
  } finally {
    clearOAuthMarkers();
  }
}
