// Signing out: the service first, then the local wipe, then the other
// documents, then a fresh sign-in page.

import { mutate } from "swr";
import { loadAuthClient } from "./load-client";
import { isSigningOut, setSigningOut } from "./signing-out";
import { setTokenCache } from "./token";
import { clearThemePreference, setSessionToken, stopNotifications } from "../shell/commands";
import { useSubscriptionStore } from "../stores/subscriptions";
import { useImportProgress } from "../stores/imports";
import { postAuthMessage } from "./auth-sync";

/** localStorage entries that outlive a sign-out. */
export const KEPT_LOCAL_KEYS = ["tarvine:push", "app_layout"];

/** Clears both storages except the kept local entries. */
export function wipeStorage(local: Storage, session: Storage): void {
  const kept = new Map<string, string>();
  for (const key of KEPT_LOCAL_KEYS) {
    const value = local.getItem(key);
    if (value !== null) kept.set(key, value);
  }
  local.clear();
  session.clear();
  for (const [key, value] of kept) local.setItem(key, value);
}

async function deleteDatabases(): Promise<void> {
  if (typeof indexedDB === "undefined" || typeof indexedDB.databases !== "function") return;
  const databases = await indexedDB.databases();
  await Promise.all(
    databases.map(
      (db) =>
        new Promise<void>((resolve) => {
          if (!db.name) return resolve();
          const request = indexedDB.deleteDatabase(db.name);
          request.onsuccess = request.onerror = request.onblocked = () => resolve();
        }),
    ),
  );
}

/** The local part of signing out. Rejects when the shell refuses to forget the token. */
export async function signOutWipe(): Promise<void> {
  await mutate(() => true, undefined, { revalidate: false });
  wipeStorage(localStorage, sessionStorage);
  useSubscriptionStore.getState().reset();
  useImportProgress.getState().reset();
  await clearThemePreference();
  setTokenCache(null);
  await setSessionToken(null);
  await deleteDatabases().catch(() => undefined);
}

/**
 * Signs out. Returns an error message when the service refused (nothing else
 * happens then), otherwise replaces the document.
 */
export async function signOut(): Promise<string | null> {
  if (isSigningOut()) return null;
  setSigningOut(true);
  try {
    const authClient = await loadAuthClient();
    const result = await authClient.signOut();
    if (result.error) {
      setSigningOut(false);
      return result.error.message ?? "Failed to sign out";
    }
    // The session has ended: the alert stream stops now, before the document goes.
    await stopNotifications();
    await signOutWipe();
    postAuthMessage("SIGN_OUT");
    // The mark stays up: the document is being replaced, and the session
    // watcher must not race this with a sign-in page of its own.
    window.location.replace("/sign-in?sign_out=success");
    return null;
  } catch (error) {
    setSigningOut(false);
    return error instanceof Error ? error.message : String(error);
  }
}
