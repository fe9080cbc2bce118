import { authFetch } from "./client";

/** Asks the authentication service for the session, bypassing its cookie cache. Resolves with the user or null. */
export async function fetchSessionUser(): Promise<{ id: string; email: string; name?: string | null } | null> {
  const response = await authFetch("/get-session?disableCookieCache=true", { cache: "no-store" });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const text = await response.text();
  if (!text) return null;
  const body = JSON.parse(text) as { user?: { id: string; email: string; name?: string | null } } | null;
  return body?.user ?? null;
}

/** True when a user is signed in according to a fresh session query. */
export async function querySessionFresh(): Promise<boolean> {
  return (await fetchSessionUser()) !== null;
}
