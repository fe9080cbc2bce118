// Requests to the authentication service made without the full client. In a
// browser they ride on cookies; inside the shell they send none and carry the
// session as a bearer token, picking up every new token from the
// set-auth-token response header.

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

/** Cookies in a browser, none inside the shell. Decided per request: the shell check is never cached. */
export function authCredentials(): RequestCredentials {
  return isInShell() ? "omit" : "include";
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
    credentials: authCredentials(),
  });
  if (response.ok) rememberIssuedToken(response.headers);
  return response;
}
