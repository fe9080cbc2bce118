// The session as the pages know it. One store for the whole document: it asks
// the authentication service when the first component reads it, again every
// 45 seconds while someone is signed in and the network is up, and whenever
// the full client (./client) signals that an action changed the session.
// Reading the session this way keeps that client out of every first load.

import { useSyncExternalStore } from "react";
import { authFetch } from "./request";
import { keepSessionForOffline, sessionThroughShell } from "../network/kept";

export interface SessionUser {
  id: string;
  email: string;
  name?: string | null;
  image?: string | null;
  emailVerified?: boolean;
  createdAt?: string | Date;
  twoFactorEnabled?: boolean | null;
}

export interface SessionData {
  user: SessionUser;
  session: { id: string; expiresAt: string | Date; [field: string]: unknown };
}

export interface SessionState {
  data: SessionData | null;
  error: Error | null;
  /** True while no session is known and a question is unanswered. */
  isPending: boolean;
  refetch: typeof refetchSession;
}

const POLL_MS = 45_000;

/** Reads the service's session answer: null when nobody is signed in. */
function sessionFromBody(text: string): SessionData | null {
  if (!text) return null;
  const body = JSON.parse(text) as Partial<SessionData> | null;
  return body?.user && body.session ? (body as SessionData) : null;
}

/** Asks the authentication service for the session, bypassing its cookie cache. Resolves with the user or null. */
export async function fetchSessionUser(): Promise<SessionUser | null> {
  const response = await authFetch("/get-session?disableCookieCache=true", { cache: "no-store" });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return sessionFromBody(await response.text())?.user ?? null;
}

/** True when a user is signed in according to a fresh session query. */
export async function querySessionFresh(): Promise<boolean> {
  return (await fetchSessionUser()) !== null;
}

const listeners = new Set<() => void>();
let state: SessionState = { data: null, error: null, isPending: true, refetch: refetchSession };
let inFlight: AbortController | null = null;
let asked = false;

function update(next: Partial<SessionState>): void {
  const merged = { ...state, ...next };
  // The same session answered again keeps its object, so readers do not re-render.
  if (merged.data && state.data && JSON.stringify(merged.data) === JSON.stringify(state.data)) merged.data = state.data;
  if (merged.data === state.data && merged.error === state.error && merged.isPending === state.isPending) return;
  state = merged;
  for (const listener of listeners) listener();
}

/**
 * Asks the service again; a newer question replaces one still unanswered.
 * `fresh` bypasses the service's cookie cache (after the account changed elsewhere).
 */
export async function refetchSession({ fresh = false }: { fresh?: boolean } = {}): Promise<void> {
  asked = true;
  inFlight?.abort();
  const controller = new AbortController();
  inFlight = controller;
  // Nobody known yet (say, right after signing in): readers wait for the answer.
  if (!state.data) update({ isPending: true });
  try {
    const response = await authFetch(fresh ? "/get-session?disableCookieCache=true" : "/get-session", {
      signal: controller.signal,
      cache: "no-store",
    });
    const text = await response.text();
    if (controller.signal.aborted) return;
    if (response.ok) {
      update({ data: sessionFromBody(text), error: null, isPending: false });
      if (state.data) keepSessionForOffline();
    }
    // A refused session is gone; any other failure keeps what was known.
    else
      update({
        data: response.status === 401 ? null : state.data,
        error: new Error(`HTTP ${response.status}`),
        isPending: false,
      });
  } catch (error) {
    if (controller.signal.aborted) return;
    // Inside the desktop shell, started without the service: the session it kept.
    const kept = state.data ? null : await sessionThroughShell();
    if (controller.signal.aborted) return;
    update({
      data: (kept && sessionFromBody(kept)) || state.data,
      error: error instanceof Error ? error : new Error(String(error)),
      isPending: false,
    });
  } finally {
    if (inFlight === controller) inFlight = null;
  }
}

function online(): boolean {
  return typeof navigator === "undefined" || navigator.onLine !== false;
}

let stopWatching: (() => void) | null = null;

function startWatching(): () => void {
  const poll = window.setInterval(() => {
    if (state.data && online()) void refetchSession();
  }, POLL_MS);
  const onOnline = () => void refetchSession();
  window.addEventListener("online", onOnline);
  return () => {
    window.clearInterval(poll);
    window.removeEventListener("online", onOnline);
  };
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  if (!asked) void refetchSession();
  stopWatching ??= startWatching();
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0) {
      stopWatching?.();
      stopWatching = null;
    }
  };
}

const snapshot = () => state;

/** The session, its loading state and a way to ask again. */
export function useSession(): SessionState {
  return useSyncExternalStore(subscribe, snapshot, snapshot);
}
