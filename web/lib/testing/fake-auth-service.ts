// Test doubles for the authentication screens: a stand-in for the
// authentication service behind `fetch`, and a document location whose
// full-page loads are recorded instead of performed.

import { vi } from "vitest";
import { serviceAddresses } from "@/lib/config";

export interface RecordedRequest {
  /** Path under the authentication base, e.g. "/sign-in/email". */
  path: string;
  method: string;
  query: URLSearchParams;
  headers: Headers;
  body: Record<string, unknown> | undefined;
}

export type Route = (request: RecordedRequest) => Response | Promise<Response>;

export function json(status: number, body: unknown, headers: Record<string, string> = {}): Response {
  return new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json", ...headers } });
}

/**
 * Replaces `fetch` with the given routes (keyed by path under the
 * authentication base); any other path answers 404. Every request is kept.
 */
export function fakeAuthService(routes: Record<string, Route>) {
  const requests: RecordedRequest[] = [];
  const basePath = new URL(serviceAddresses.authBase).pathname;
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      const request = new Request(input, init);
      const url = new URL(request.url);
      const text = await request.text();
      const recorded: RecordedRequest = {
        path: url.pathname.startsWith(basePath) ? url.pathname.slice(basePath.length) : url.pathname,
        method: request.method,
        query: url.searchParams,
        headers: request.headers,
        body: text ? (JSON.parse(text) as Record<string, unknown>) : undefined,
      };
      requests.push(recorded);
      const route = Object.hasOwn(routes, recorded.path) ? routes[recorded.path] : undefined;
      return route ? route(recorded) : json(404, { message: `no route ${recorded.path}` });
    }),
  );
  return {
    requests,
    to: (path: string) => requests.filter((request) => request.path === path),
  };
}

/** Puts the document at `href`; `assign` and `replace` record full-page loads. */
export function stubLocation(href: string) {
  const url = new URL(href);
  const assign = vi.fn();
  const replace = vi.fn();
  vi.stubGlobal("location", {
    href: url.href,
    origin: url.origin,
    protocol: url.protocol,
    host: url.host,
    hostname: url.hostname,
    port: url.port,
    pathname: url.pathname,
    search: url.search,
    hash: url.hash,
    assign,
    replace,
    reload: vi.fn(),
  });
  return { assign, replace };
}
