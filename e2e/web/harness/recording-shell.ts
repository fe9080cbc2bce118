// A stand-in for the desktop program's page bridge, for checking the page's
// side of the command contract in Chromium: the same two window objects the
// program injects, with every command answered here in the test process and
// recorded with its exact argument object. api_request is relayed to the
// reference service with the bearer token, as the program's relay does.
//
// This checks what the page sends and how it reacts; it does not run the
// program's C++ commands.

import type { BrowserContext, Page } from "@playwright/test";

export interface Invocation {
  cmd: string;
  args: Record<string, unknown>;
}

export interface RecordingShell {
  calls: Invocation[];
  token: string | null;
  /** When set, api_request rejects (as a relay without an answer does). */
  rejectApi: boolean;
  /** The alert queue: poll_sse_events hands these to the page and empties it. */
  alerts: { name: string; payload: unknown }[];
  /** This computer's offline settings, as get_offline_keeping answers them. */
  offlineKeeping: { keep: string; limit_mib: number };
  named(cmd: string): Record<string, unknown>[];
  emit(page: Page, event: string, payload: unknown): Promise<void>;
}

const PAGE_SIDE = `(() => {
  const listeners = new Map();
  let next = 1;
  const invoke = (cmd, args) => window.__recordingShellInvoke(String(cmd), args === undefined ? {} : args);
  const listen = (event, handler) => {
    const id = next++;
    listeners.set(id, { event: String(event), handler });
    return Promise.resolve(() => listeners.delete(id));
  };
  window.__recordingShellEmit = (event, payload) => {
    for (const entry of listeners.values()) if (entry.event === event) entry.handler({ event, payload });
  };
  Object.defineProperty(window, "__TARVINE_INTERNALS__", { value: Object.freeze({ invoke, listen }) });
  Object.defineProperty(window, "__TARVINE__", {
    value: Object.freeze({
      invoke,
      event: Object.freeze({ listen }),
      app: Object.freeze({ getVersion: () => invoke("shell.app_version") }),
      os: Object.freeze({ platform: () => "linux" }),
      opener: Object.freeze({ openUrl: (url) => invoke("shell.open_url", { url }) }),
      deepLink: Object.freeze({
        getCurrent: () => invoke("shell.current_links"),
        onOpenUrl: (handler) => listen("deep-link://new-url", (event) => handler(event.payload)),
      }),
    }),
  });
})();`;

interface ApiRequestArgs {
  req: { path: string; method: string; headers: Record<string, string>; body?: string; multipart?: unknown[] };
}

export async function installRecordingShell(context: BrowserContext, serviceOrigin: string): Promise<RecordingShell> {
  const shell: RecordingShell = {
    calls: [],
    token: null,
    rejectApi: false,
    alerts: [],
    offlineKeeping: { keep: "saved", limit_mib: 1024 },
    named: (cmd) => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    emit: (page, event, payload) => page.evaluate(([e, p]) => (window as never as { __recordingShellEmit(e: string, p: unknown): void }).__recordingShellEmit(e, p), [event, payload] as const),
  };

  async function apiRequest({ req }: ApiRequestArgs) {
    if (shell.rejectApi) throw "send: connection refused";
    const headers: Record<string, string> = { ...req.headers, "User-Agent": "Tarvine/0.17.1" };
    if (req.body !== undefined) headers["Content-Type"] = "application/json";
    if (shell.token) headers.Authorization = `Bearer ${shell.token}`;
    const answer = await fetch(`${serviceOrigin}${req.path}`, { method: req.method, headers, body: req.body });
    const body = Array.from(new Uint8Array(await answer.arrayBuffer()));
    const answerHeaders: Record<string, string> = {};
    answer.headers.forEach((value, name) => (answerHeaders[name] = value));
    return { status: answer.status, content_type: answer.headers.get("content-type") ?? "", headers: answerHeaders, body };
  }

  await context.exposeFunction("__recordingShellInvoke", async (cmd: string, args: Record<string, unknown>) => {
    shell.calls.push({ cmd, args });
    switch (cmd) {
      case "get_session_token":
        return shell.token;
      case "set_session_token":
        shell.token = (args.token as string | null) ?? null;
        return null;
      case "api_request":
        return apiRequest(args as unknown as ApiRequestArgs);
      case "poll_sse_events":
        return shell.alerts.splice(0);
      case "get_offline_keeping":
        return { ...shell.offlineKeeping, kept_bytes: 0 };
      case "set_offline_keeping":
        shell.offlineKeeping = { keep: String(args.keep), limit_mib: Number(args.limit_mib) };
        return { ...shell.offlineKeeping, kept_bytes: 0 };
      case "shell.app_version":
        return "0.17.1";
      case "shell.current_links":
        return null;
      default:
        return null;
    }
  });
  await context.addInitScript(PAGE_SIDE);
  return shell;
}
