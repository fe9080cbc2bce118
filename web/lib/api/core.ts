// The service client's request pipeline, with every outside effect passed in
// so that its rules (offline fail-fast, the shared session re-query on 401,
// one repeat per request, 429 toasts, error mapping) can be exercised with
// plain functions.

import { ApiError, NoResponseError, httpError, toApiError } from "./errors";
import type { ResponseKind } from "../shell/api-request";

export const API_BASE_PATH = "/v1";

export interface TransportRequest {
  /** "/v1/..." with its query. */
  path: string;
  method: string;
  headers: Record<string, string>;
  data?: unknown;
  kind: ResponseKind;
}

export interface TransportResponse {
  status: number;
  headers: Record<string, string>;
  data: unknown;
}

export interface ClientDeps {
  /** Sends one request; throws NoResponseError when no answer came. */
  transport(request: TransportRequest): Promise<TransportResponse>;
  /** Asks the authentication service for the session, bypassing caches; resolves with whether a user is signed in. */
  querySession(): Promise<boolean>;
  /** Whether this request fails at once, unsent, because the page is offline. */
  isOffline(method: string, path: string): boolean;
  /** Dispatches a window event by name ("network-error", "tarvine:session-lost"). */
  dispatch(name: string): void;
  rateLimitToast(message: string): void;
  sessionId?(): string | undefined;
}

export interface RequestOptions {
  headers?: Record<string, string>;
  data?: unknown;
  kind?: ResponseKind;
}

export const OFFLINE_MESSAGE = "You are offline";

/** The toast text for a 429 answer, from its retry-after header. */
export function rateLimitMessage(retryAfter: string | undefined | null): string {
  if (retryAfter != null && /^\s*\d+\s*$/.test(retryAfter)) {
    return `Too many requests. Try again in ${Number.parseInt(retryAfter, 10)}s.`;
  }
  return "Too many requests. Please try again later.";
}

export function createRequester(deps: ClientDeps) {
  // Concurrent 401 answers share one session query.
  let sessionQuery: Promise<boolean> | null = null;
  function recheckSession(): Promise<boolean> {
    if (!sessionQuery) {
      sessionQuery = deps
        .querySession()
        .catch(() => false)
        .finally(() => {
          sessionQuery = null;
        });
    }
    return sessionQuery;
  }

  async function send<T>(
    method: string,
    path: string,
    options: RequestOptions,
    retried: boolean,
  ): Promise<{ data: T; headers: Record<string, string> }> {
    if (deps.isOffline(method.toUpperCase(), `${API_BASE_PATH}${path}`)) {
      throw new ApiError(OFFLINE_MESSAGE, { code: "NETWORK_ERROR" });
    }
    const headers: Record<string, string> = { "Content-Type": "application/json", ...options.headers };
    const sessionId = deps.sessionId?.();
    if (sessionId) headers["X-Session-ID"] = sessionId;

    let response: TransportResponse;
    try {
      response = await deps.transport({
        path: `${API_BASE_PATH}${path}`,
        method: method.toUpperCase(),
        headers,
        data: options.data,
        kind: options.kind ?? "json",
      });
    } catch (error) {
      if (error instanceof NoResponseError) deps.dispatch("network-error");
      throw toApiError(error);
    }

    if (response.status >= 200 && response.status < 300) {
      return { data: response.data as T, headers: response.headers };
    }
    if (response.status === 401 && !retried) {
      const signedIn = await recheckSession();
      if (signedIn) return send<T>(method, path, options, true);
      deps.dispatch("tarvine:session-lost");
      throw httpError(401, response.data);
    }
    if (response.status === 401) {
      deps.dispatch("tarvine:session-lost");
    }
    if (response.status === 429) {
      deps.rateLimitToast(rateLimitMessage(response.headers["retry-after"]));
    }
    throw httpError(response.status, response.data);
  }

  return {
    request<T>(method: string, path: string, options: RequestOptions = {}) {
      return send<T>(method, path, options, false).then((result) => result.data);
    },
    requestWithHeaders<T>(method: string, path: string, options: RequestOptions = {}) {
      return send<T>(method, path, options, false);
    },
  };
}
