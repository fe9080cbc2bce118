// What the desktop shell keeps on this computer for reading offline, as the
// page sees it. The shell answers a read it kept (or could not keep) itself
// when the service cannot be reached, and marks the answer with a header; it
// queues the changes of the kinds it keeps (an unread article it answers is
// marked read there, as the service marks it when online), sends them when
// the service is back and reports the outcome with the event "offline-changes".

import { toast } from "@/lib/toast";
import { invoke, isInShell, listenUntilCleanup } from "../shell/bridge";
import type { ShellApiResponse } from "../shell/api-request";
import { goOffline } from "./monitor";
import { isOffline, useNetworkStore } from "./store";

/** "kept", "missing" (never kept: "Not available offline") or "queued". */
export const OFFLINE_HEADER = "x-tarvine-offline";
/** When a kept answer was kept, RFC 3339 in UTC. */
export const KEPT_AT_HEADER = "x-tarvine-kept-at";

/**
 * Notes where a shell answer came from. One from this computer means the
 * service cannot be reached: the page goes offline (which starts the health
 * monitor, the way back) and remembers when what it shows was kept.
 */
export function noteShellAnswer(headers: Record<string, string>): void {
  const source = headers[OFFLINE_HEADER];
  if (!source) return;
  if (source === "kept") useNetworkStore.getState().setKeptAt(headers[KEPT_AT_HEADER] ?? null);
  if (!isOffline()) void goOffline();
}

// What the shell answers itself while the service cannot be reached: every
// read (from what it kept, or "Not available offline"), the item changes it
// queues (read, unread, saved, tags, notes), and the translation or narration
// of an item asked for earlier.
const QUEUED_CHANGE = /^\/v1\/items(\/[^/?#]+)?$/;
const KEPT_REQUEST = /^\/v1\/items\/[^/?#]+\/(translate|tts)$/;

function shellAnswersOffline(method: string, path: string): boolean {
  if (method === "GET") return true;
  if (method === "PATCH") return QUEUED_CHANGE.test(path);
  return method === "POST" && KEPT_REQUEST.test(path);
}

/**
 * Whether the service client fails a request at once while offline: always
 * in a browser; in the shell only when the shell would not answer it.
 */
export function failsFastOffline(method = "", path = ""): boolean {
  if (!isOffline()) return false;
  return !(isInShell() && shellAnswersOffline(method.toUpperCase(), path));
}

// Screens whose reads the shell never keeps (account, keys, automation,
// discovery and imports): offline there is nothing to show on them.
const NEVER_KEPT = ["/settings", "/automation", "/webhooks", "/imports", "/subscribe", "/discover", "/contact"];

/** Whether the shell can show the screen at `href` offline from what it kept. */
export function isKeptScreen(href: string): boolean {
  const path = href.split(/[?#]/, 1)[0] || "/";
  return !NEVER_KEPT.some((prefix) => path === prefix || path.startsWith(`${prefix}/`));
}

/**
 * Whether an in-app link to `href` does nothing while offline: every link in
 * a browser; in the shell only links to screens it never keeps (the others
 * open with what was kept, or say what was not).
 */
export function blocksLinksOffline(href = "/"): boolean {
  if (!isOffline()) return false;
  return !isInShell() || !isKeptScreen(href);
}

/**
 * The offline banner's words: when the shell answered from what it kept, the
 * time it was kept ("at 14:02" today, with the date on another day).
 */
export function offlineBannerText(keptAt: string | null, now: Date = new Date()): string {
  const kept = keptAt === null ? null : new Date(keptAt);
  if (kept === null || Number.isNaN(kept.getTime())) return "You're offline";
  const sameDay = kept.toDateString() === now.toDateString();
  const when = sameDay
    ? kept.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" })
    : kept.toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });
  return `You're offline — showing what was kept at ${when}`;
}

export interface OfflineChangesReport {
  applied?: unknown;
  left?: unknown;
  refused?: unknown;
}

/** The toasts for an "offline-changes" report, in the order to show them. */
export function offlineChangesToasts(
  report: OfflineChangesReport | null | undefined,
): { error: boolean; text: string }[] {
  const toasts: { error: boolean; text: string }[] = [];
  const refused = Array.isArray(report?.refused) ? report.refused : [];
  for (const change of refused) {
    const message =
      typeof change?.message === "string" && change.message !== "" ? change.message : "Refused by the service";
    toasts.push({ error: true, text: `A change made offline could not be applied: ${message}` });
  }
  const applied = typeof report?.applied === "number" ? report.applied : 0;
  if (applied > 0) {
    toasts.push({
      error: false,
      text: applied === 1 ? "1 change made offline was sent" : `${applied} changes made offline were sent`,
    });
  }
  const left = typeof report?.left === "number" ? report.left : 0;
  if (left > 0) {
    toasts.push({
      error: true,
      text:
        left === 1
          ? "1 change made offline is still waiting to be sent"
          : `${left} changes made offline are still waiting to be sent`,
    });
  }
  return toasts;
}

export function handleOfflineChanges(report: OfflineChangesReport | null | undefined): void {
  for (const { error, text } of offlineChangesToasts(report)) {
    if (error) toast.error(text);
    else toast(text);
  }
}

/** Shows the toasts of every "offline-changes" report; returns the clean-up. */
export function watchOfflineChanges(): () => void {
  if (!isInShell()) return () => undefined;
  return listenUntilCleanup<OfflineChangesReport>("offline-changes", handleOfflineChanges);
}

const SESSION_PATH = "/api/auth/get-session";
let sessionKept = false;

/**
 * The session as the shell's relay answers it: from the service when it can
 * be reached (and then kept, without its token, for a start without it), or
 * from what was kept when it cannot. Null outside the shell, or when there is
 * no such answer.
 */
export async function sessionThroughShell(): Promise<string | null> {
  if (!isInShell()) return null;
  try {
    const answer = await invoke<ShellApiResponse>("api_request", {
      req: { method: "GET", path: SESSION_PATH, headers: {} },
    });
    noteShellAnswer(answer.headers ?? {});
    if (answer.status !== 200) return null;
    return new TextDecoder().decode(new Uint8Array(answer.body));
  } catch {
    return null;
  }
}

/**
 * Once per document inside the shell, after the session was read from the
 * service: has the shell keep it, so that the program opens signed in when it
 * next starts without the service.
 */
export function keepSessionForOffline(): void {
  if (sessionKept || !isInShell()) return;
  sessionKept = true;
  void sessionThroughShell();
}
