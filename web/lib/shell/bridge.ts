// The one place that knows how the desktop shell exposes itself to the page.
// The shell injects two objects into the top document before any of our
// scripts run: an internal bridge and a global API object. Everything else in
// the application goes through the functions below, so a rename on the shell
// side is a change to the two names here.

/** Names of the objects the shell puts on `window`. */
export const SHELL_INTERNALS_GLOBAL = "__TARVINE_INTERNALS__";
export const SHELL_API_GLOBAL = "__TARVINE__";

export type Unlisten = () => void;

export interface ShellEvent<T> {
  event: string;
  payload: T;
}

/** The global API object as the shell defines it. */
export interface ShellApi {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  event: { listen(name: string, handler: (event: ShellEvent<unknown>) => void): Promise<Unlisten> };
  app?: { getVersion(): Promise<string> };
  os?: { platform(): string; family?(): string };
  opener?: { openUrl(url: string): Promise<unknown> };
  deepLink?: {
    getCurrent(): Promise<string[] | null>;
    onOpenUrl(handler: (urls: string[]) => void): Promise<Unlisten>;
  };
}

interface ShellInternals {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(name: string, handler: (event: ShellEvent<unknown>) => void): Promise<Unlisten>;
}

type ShellWindow = Record<string, unknown>;

function shellWindow(): ShellWindow | undefined {
  return typeof window === "undefined" ? undefined : (window as unknown as ShellWindow);
}

/**
 * True when the page runs inside the desktop shell. Evaluated at every use:
 * the same bundle also runs in a plain browser, and tests switch between the
 * two within one document.
 */
export function isInShell(): boolean {
  const w = shellWindow();
  return w !== undefined && (w[SHELL_INTERNALS_GLOBAL] != null || w[SHELL_API_GLOBAL] != null);
}

/** The global API object, when the shell published one. */
export function shellApi(): ShellApi | undefined {
  return shellWindow()?.[SHELL_API_GLOBAL] as ShellApi | undefined;
}

function internals(): ShellInternals | undefined {
  return shellWindow()?.[SHELL_INTERNALS_GLOBAL] as ShellInternals | undefined;
}

/** Invokes a shell command with one object of named arguments. */
export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const target = internals() ?? shellApi();
  if (!target) return Promise.reject(new Error(`not in the desktop shell: ${cmd}`));
  return target.invoke(cmd, args) as Promise<T>;
}

/**
 * Listens to a shell event; the handler receives the payload. Resolves with
 * the function that stops listening.
 */
export async function listen<T>(name: string, handler: (payload: T) => void): Promise<Unlisten> {
  const api = shellApi();
  const wrapped = (event: ShellEvent<unknown>) => handler(event.payload as T);
  if (api?.event) return api.event.listen(name, wrapped);
  const inner = internals();
  if (inner) return inner.listen(name, wrapped);
  throw new Error(`not in the desktop shell: ${name}`);
}

/**
 * Listens to a shell event from an effect: answers the clean-up at once, and a
 * clean-up that comes before the listener is in place still stops it. Outside
 * the shell it listens to nothing.
 */
export function listenUntilCleanup<T>(name: string, handler: (payload: T) => void): () => void {
  let unlisten: Unlisten | undefined;
  let disposed = false;
  listen<T>(name, handler)
    .then((stop) => {
      if (disposed) stop();
      else unlisten = stop;
    })
    .catch(() => undefined);
  return () => {
    disposed = true;
    unlisten?.();
  };
}

/** Opens an address in the user's default application (browser, mail program). */
export async function openExternal(url: string): Promise<void> {
  const api = shellApi();
  if (!api?.opener) throw new Error("opener unavailable");
  await api.opener.openUrl(url);
}

/** The program's version as the shell reports it. */
export async function appVersion(): Promise<string> {
  const api = shellApi();
  if (!api?.app) throw new Error("app version unavailable");
  return api.app.getVersion();
}

/** The operating-system family ("linux" on the desktop), or null when unknown. */
export function platformName(): string | null {
  try {
    return shellApi()?.os?.platform() ?? null;
  } catch {
    return null;
  }
}

/** The links the program was opened with (or received while hidden). */
export async function currentDeepLinks(): Promise<string[] | null> {
  const api = shellApi();
  if (!api?.deepLink) return null;
  return api.deepLink.getCurrent();
}

/** Listens to links that arrive while the page runs. */
export async function onDeepLink(handler: (urls: string[]) => void): Promise<Unlisten> {
  const api = shellApi();
  if (!api?.deepLink) throw new Error("deep links unavailable");
  return api.deepLink.onOpenUrl(handler);
}

/**
 * The shell check as a text for the inline start-up script, which runs before
 * any module is loaded and so cannot import this file.
 */
export const SHELL_CHECK_EXPRESSION = `(window.${SHELL_INTERNALS_GLOBAL}!=null||window.${SHELL_API_GLOBAL}!=null)`;
