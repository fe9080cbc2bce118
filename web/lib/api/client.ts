// The service client the screens use. Inside the desktop shell every request
// travels through the api_request command (the shell adds the session
// token); in a browser it goes to the page's own origin with cookies.

import { toast } from "@/lib/toast";
import { isInShell, invoke } from "../shell/bridge";
import { buildShellRequest, decodeShellResponse, type ShellApiResponse } from "../shell/api-request";
import { failsFastOffline, noteShellAnswer } from "../network/kept";
import { querySessionFresh } from "../auth/session";
import { NoResponseError } from "./errors";
import { createRequester, type RequestOptions, type TransportRequest, type TransportResponse } from "./core";
import { withQuery, type Query } from "./query";

const TIMEOUT_MS = 30_000;

async function shellTransport(request: TransportRequest): Promise<TransportResponse> {
  const req = await buildShellRequest({
    path: request.path,
    method: request.method,
    headers: request.headers,
    data: request.data,
    language: typeof navigator !== "undefined" ? navigator.language : undefined,
  });
  let answer: ShellApiResponse;
  try {
    answer = await invoke<ShellApiResponse>("api_request", { req });
  } catch (error) {
    throw new NoResponseError(error);
  }
  const decoded = decodeShellResponse(answer, request.kind);
  noteShellAnswer(decoded.headers);
  return decoded;
}

async function browserTransport(request: TransportRequest): Promise<TransportResponse> {
  const headers = { ...request.headers };
  let body: BodyInit | undefined;
  if (request.data instanceof FormData) {
    // The browser writes the multipart boundary itself.
    delete headers["Content-Type"];
    body = request.data;
  } else if (typeof request.data === "string") {
    body = request.data;
  } else if (request.data !== undefined && request.data !== null) {
    body = JSON.stringify(request.data);
  }
  let response: Response;
  try {
    response = await fetch(request.path, {
      method: request.method,
      headers,
      body,
      credentials: "include",
      signal: AbortSignal.timeout(TIMEOUT_MS),
    });
  } catch (error) {
    throw new NoResponseError(error);
  }
  const responseHeaders: Record<string, string> = {};
  response.headers.forEach((value, name) => {
    responseHeaders[name.toLowerCase()] = value;
  });
  const contentType = responseHeaders["content-type"] ?? "";
  let data: unknown;
  if (contentType.includes("application/json")) {
    const text = await response.text();
    data = text === "" ? undefined : JSON.parse(text);
  } else if (request.kind === "blob") {
    data = await response.blob();
  } else {
    data = await response.text();
  }
  return { status: response.status, headers: responseHeaders, data };
}

const requester = createRequester({
  transport: (request) => (isInShell() ? shellTransport(request) : browserTransport(request)),
  querySession: querySessionFresh,
  isOffline: failsFastOffline,
  dispatch: (name) => window.dispatchEvent(new Event(name)),
  rateLimitToast: (message) => toast.error(message, { id: "rate-limit" }),
});

export const api = {
  get: <T>(path: string, query?: Query, options?: RequestOptions) =>
    requester.request<T>("GET", withQuery(path, query), options),
  post: <T>(path: string, data?: unknown, options?: RequestOptions) =>
    requester.request<T>("POST", path, { ...options, data }),
  put: <T>(path: string, data?: unknown, options?: RequestOptions) =>
    requester.request<T>("PUT", path, { ...options, data }),
  patch: <T>(path: string, data?: unknown, options?: RequestOptions) =>
    requester.request<T>("PATCH", path, { ...options, data }),
  delete: <T>(path: string, data?: unknown, options?: RequestOptions) =>
    requester.request<T>("DELETE", path, { ...options, data }),
  /** A GET whose result is a blob, with the response headers. */
  download: (path: string, query?: Query) =>
    requester.requestWithHeaders<Blob>("GET", withQuery(path, query), { kind: "blob" }),
};

/** The fetcher of the response cache: the key is the path with its query. */
export const swrFetcher = <T>(key: string) => requester.request<T>("GET", key);
