// The authentication client. In a browser it rides on cookies; inside the
// shell it sends none and carries the session as a bearer token instead,
// picking up every new token from the set-auth-token response header.

import { createAuthClient } from "better-auth/react";
import { emailOTPClient, lastLoginMethodClient, twoFactorClient } from "better-auth/client/plugins";
import { toast } from "@/lib/toast";
import { serviceAddresses } from "../config";
import { isInShell } from "../shell/bridge";
import { setSessionToken } from "../shell/commands";
import { getToken, setTokenCache } from "./token";

/** Picks up a token handed out by the authentication service. */
export function rememberIssuedToken(headers: Headers): void {
  const issued = headers.get("set-auth-token");
  if (!issued || issued === getToken()) return;
  setTokenCache(issued);
  // The memory copy is already current; a shell that cannot store it only
  // costs the session at the next start.
  setSessionToken(issued).catch(() => undefined);
}

/** Headers for a request to the authentication service made outside the client. */
export function authHeaders(extra: Record<string, string> = {}): Record<string, string> {
  const headers: Record<string, string> = { ...extra };
  const token = getToken();
  if (isInShell() && token) headers.Authorization = `Bearer ${token}`;
  return headers;
}

/**
 * A direct request to the authentication service with the client's two rules
 * (bearer in, set-auth-token out). `path` is relative to the auth base.
 */
export async function authFetch(path: string, init: RequestInit = {}): Promise<Response> {
  const headers = new Headers(init.headers);
  for (const [name, value] of Object.entries(authHeaders())) headers.set(name, value);
  if (init.body && !headers.has("Content-Type")) headers.set("Content-Type", "application/json");
  const response = await fetch(`${serviceAddresses.authBase}${path}`, {
    ...init,
    headers,
    credentials: isInShell() ? "omit" : "include",
  });
  if (response.ok) rememberIssuedToken(response.headers);
  return response;
}

function rateLimited(response: Response): void {
  const seconds = Number.parseInt(response.headers.get("X-Retry-After") ?? "", 10);
  const n = Number.isFinite(seconds) && seconds >= 0 ? seconds : 60;
  toast.error(`Too many requests. Please try again in ${n}s.`, { id: "auth-rate-limit" });
}

const fetchOptions = {
  // Decided per request: the shell check is never cached.
  customFetchImpl: (input: RequestInfo | URL, init?: RequestInit) =>
    fetch(input, { ...init, credentials: isInShell() ? "omit" : "include" }),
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
  sessionOptions: { refetchInterval: 45, refetchOnWindowFocus: false },
  plugins: [emailOTPClient(), twoFactorClient(), lastLoginMethodClient()],
  fetchOptions,
});

/**
 * The passkey operations, loaded when first used: the credential helpers are
 * needed only on the sign-in and account screens.
 */
export async function passkeyAuthClient() {
  const { passkeyClient } = await import("@better-auth/passkey/client");
  return createAuthClient({ baseURL: serviceAddresses.authBase, plugins: [passkeyClient()], fetchOptions });
}

export type SessionUser = { id: string; email: string; name?: string | null; createdAt?: string | Date };
