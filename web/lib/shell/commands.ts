// Every shell command the pages invoke, with its exact argument object. Each
// wrapper does nothing outside the shell and has its own failure rule: no
// command failure may stop the page.

import { invoke, isInShell, shellApi } from "./bridge";

export type ThemeWord = "light" | "dark" | "system";

function logFailure(prefix: string, error: unknown) {
  console.error(prefix, error);
}

/** The stored session token, or null (also on failure: the cache stays empty). */
export async function getSessionToken(): Promise<string | null> {
  if (!isInShell()) return null;
  try {
    const token = await invoke<string | null>("get_session_token");
    return typeof token === "string" && token !== "" ? token : null;
  } catch {
    return null;
  }
}

/** Hands a new token (or null to forget it) to the shell. Rejections reach the caller. */
export async function setSessionToken(token: string | null): Promise<void> {
  if (!isInShell()) return;
  await invoke("set_session_token", { token });
}

export async function startHealthMonitor(): Promise<void> {
  await invoke("start_health_monitor");
}

export async function startNotifications(): Promise<void> {
  await invoke("start_notifications");
}

export async function stopNotifications(): Promise<void> {
  if (!isInShell()) return;
  try {
    await invoke("stop_notifications");
  } catch {
    // Nothing to do: the stream is either stopped or will stop with the document.
  }
}

export interface AlertEvent {
  name: string;
  payload: unknown;
}

export async function pollSseEvents(): Promise<AlertEvent[]> {
  const events = await invoke<AlertEvent[]>("poll_sse_events");
  return Array.isArray(events) ? events : [];
}

/** Sets the tray badge; counts below zero or fractional are clamped to a whole number ≥ 0. */
export async function setBadge(count: number): Promise<void> {
  if (!isInShell()) return;
  const safe = Number.isFinite(count) ? Math.max(0, Math.floor(count)) : 0;
  try {
    await invoke("set_badge", { count: safe });
  } catch (error) {
    logFailure("Failed to set badge:", error);
  }
}

export async function setThemePreference(theme: ThemeWord): Promise<void> {
  if (!isInShell()) return;
  try {
    await invoke("set_theme_preference", { theme });
  } catch (error) {
    logFailure("Failed to sync theme to native:", error);
  }
}

export async function clearThemePreference(): Promise<void> {
  if (!isInShell()) return;
  try {
    await invoke("clear_theme_preference");
  } catch (error) {
    logFailure("Failed to clear native theme:", error);
  }
}

export async function updateWindowColor(theme: "light" | "dark"): Promise<void> {
  if (!isInShell()) return;
  try {
    await invoke("update_window_color", { theme });
  } catch (error) {
    logFailure("Failed to sync resolved theme to native:", error);
  }
}

/** Saves a file from an address into the download directory, through the global API object. */
export async function downloadAndSaveFile(filename: string, url: string): Promise<void> {
  const api = shellApi();
  if (!api) throw new Error("global API object missing");
  await api.invoke("download_and_save_file", { filename, url });
}

/** What this computer keeps for reading offline, as the shell answers it. */
export interface OfflineKeeping {
  keep: "none" | "saved" | "saved_and_unread";
  limit_mib: number;
  /** Bytes the kept answers take now. */
  kept_bytes: number;
}

/** This computer's offline settings; null outside the shell. Rejections reach the caller. */
export async function getOfflineKeeping(): Promise<OfflineKeeping | null> {
  if (!isInShell()) return null;
  return await invoke<OfflineKeeping>("get_offline_keeping");
}

/** Changes them; the shell applies a lower limit at once. Rejections reach the caller. */
export async function setOfflineKeeping(keep: OfflineKeeping["keep"], limitMib: number): Promise<OfflineKeeping> {
  return await invoke<OfflineKeeping>("set_offline_keeping", { keep, limit_mib: limitMib });
}
