// Linking a Google or Apple account to the signed-in one. Inside the shell the
// provider's page opens in the system browser and the answer comes back as a
// tarvine://auth/connect link, which the deep-link handler finishes; in a
// browser the provider returns to this screen.

import { serviceAddresses } from "@/lib/config";
import { loadAuthClient } from "@/lib/auth/load-client";
import { clearOAuthMarkers, markOAuthStarted } from "@/lib/auth/oauth-markers";
import { CONNECT_LINK, type Provider } from "@/lib/auth/social";
import { isInShell, openExternal } from "@/lib/shell/bridge";

export const ACCOUNT_PATH = "/settings/account";
const LINK_FAILED = "Failed to connect account. Please try again.";

/** Starts linking; resolves with an error text to show, or null once the provider's page is on its way. */
export async function startAccountLink(provider: Provider): Promise<string | null> {
  if (!isInShell()) {
    try {
      const back = `${window.location.origin}${ACCOUNT_PATH}`;
      const { linkSocial } = await loadAuthClient();
      const result = await linkSocial({ provider, callbackURL: back, errorCallbackURL: back });
      return result.error ? LINK_FAILED : null;
    } catch {
      return LINK_FAILED;
    }
  }
  markOAuthStarted(ACCOUNT_PATH, Date.now(), true);
  try {
    const { linkSocial } = await loadAuthClient();
    const result = await linkSocial({
      provider,
      callbackURL: `${serviceAddresses.authBase}/native-redirect?destination=${encodeURIComponent(CONNECT_LINK)}`,
      errorCallbackURL: CONNECT_LINK,
      disableRedirect: true,
    });
    const url = result.data?.url;
    if (!url) {
      clearOAuthMarkers();
      return LINK_FAILED;
    }
    await openExternal(url);
    return null;
  } catch {
    clearOAuthMarkers();
    return LINK_FAILED;
  }
}
