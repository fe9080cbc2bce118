// The full authentication client, for the screens that sign in, sign up or
// change the account. It follows the same request rules as `./request`. The
// pages read the session from `./session`, which this client keeps current:
// every action that changes the session makes the session store ask again.

import { createAuthClient } from "better-auth/react";
import { emailOTPClient, lastLoginMethodClient, twoFactorClient } from "better-auth/client/plugins";
import { toast } from "@/lib/toast";
import { serviceAddresses } from "../config";
import { isInShell } from "../shell/bridge";
import { authCredentials, rememberIssuedToken } from "./request";
import { refetchSession } from "./session";
import { getToken } from "./token";

function rateLimited(response: Response): void {
  const seconds = Number.parseInt(response.headers.get("X-Retry-After") ?? "", 10);
  const n = Number.isFinite(seconds) && seconds >= 0 ? seconds : 60;
  toast.error(`Too many requests. Please try again in ${n}s.`, { id: "auth-rate-limit" });
}

const fetchOptions = {
  customFetchImpl: (input: RequestInfo | URL, init?: RequestInit) =>
    fetch(input, { ...init, credentials: authCredentials() }),
  auth: {
    type: "Bearer" as const,
    token: () => (isInShell() ? getToken() || undefined : undefined),
  },
  onSuccess: (context: { response: Response }) => rememberIssuedToken(context.response.headers),
  onError: (context: { response: Response }) => {
    if (context.response.status === 429) rateLimited(context.response);
  },
};

export const authClient = createAuthClient({
  baseURL: serviceAddresses.authBase,
  plugins: [emailOTPClient(), twoFactorClient(), lastLoginMethodClient()],
  fetchOptions,
});

/**
 * The clients' own session hooks are never used: their session signal (raised
 * by sign-in, sign-out, user updates...) refreshes the pages' session store.
 */
function followSessionSignal<T extends { $store: { atoms: Record<string, { listen(cb: () => void): unknown }> } }>(
  client: T,
): T {
  client.$store.atoms.$sessionSignal?.listen(() => void refetchSession());
  return client;
}

followSessionSignal(authClient);

/**
 * The passkey operations, loaded when first used: the credential helpers are
 * needed only on the sign-in and account screens.
 */
export async function passkeyAuthClient() {
  const { passkeyClient } = await import("@better-auth/passkey/client");
  return followSessionSignal(
    createAuthClient({ baseURL: serviceAddresses.authBase, plugins: [passkeyClient()], fetchOptions }),
  );
}
