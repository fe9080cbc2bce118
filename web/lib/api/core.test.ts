import { describe, expect, it, vi } from "vitest";
import {
  createRequester,
  rateLimitMessage,
  type ClientDeps,
  type TransportRequest,
  type TransportResponse,
} from "./core";
import { ApiError, NoResponseError } from "./errors";

function harness(
  answers: (request: TransportRequest, call: number) => TransportResponse | Promise<TransportResponse>,
  options: { signedIn?: boolean; offline?: boolean } = {},
) {
  const events: string[] = [];
  const toasts: string[] = [];
  const requests: TransportRequest[] = [];
  let releaseSession: (value: boolean) => void = () => undefined;
  const sessionAnswer = new Promise<boolean>((resolve) => (releaseSession = resolve));
  const querySession = vi.fn(() => sessionAnswer);
  const deps: ClientDeps = {
    transport: async (request) => {
      requests.push(request);
      return answers(request, requests.length);
    },
    querySession,
    isOffline: () => options.offline ?? false,
    dispatch: (name) => events.push(name),
    rateLimitToast: (message) => toasts.push(message),
  };
  if (options.signedIn !== undefined) releaseSession(options.signedIn);
  return { requester: createRequester(deps), events, toasts, requests, querySession, releaseSession };
}

const ok = (data: unknown): TransportResponse => ({
  status: 200,
  headers: { "content-type": "application/json" },
  data,
});
const status = (
  code: number,
  headers: Record<string, string> = {},
  data: unknown = { error: "E", message: `status ${code}` },
): TransportResponse => ({ status: code, headers, data });

describe("service client", () => {
  it("sends under /v1 with the JSON content type", async () => {
    const { requester, requests } = harness(() => ok({ fine: true }));
    await expect(requester.request("patch", "/items/7", { data: { is_read: true } })).resolves.toEqual({ fine: true });
    expect(requests[0]).toMatchObject({
      path: "/v1/items/7",
      method: "PATCH",
      data: { is_read: true },
      headers: { "Content-Type": "application/json" },
    });
  });

  it("fails at once while offline, without sending", async () => {
    const { requester, requests } = harness(() => ok(1), { offline: true });
    await expect(requester.request("GET", "/sidebar")).rejects.toMatchObject({
      message: "You are offline",
      code: "NETWORK_ERROR",
    });
    expect(requests).toHaveLength(0);
  });

  it("reports a request without answer as network-error", async () => {
    const { requester, events } = harness(() => {
      throw new NoResponseError("refused");
    });
    await expect(requester.request("GET", "/sidebar")).rejects.toMatchObject({
      message: "Network error - no response received",
      code: "NETWORK_ERROR",
    });
    expect(events).toEqual(["network-error"]);
  });

  it("shares one session query between concurrent 401s and repeats each request once", async () => {
    const h = harness((request, call) => (call <= 2 ? status(401) : ok(request.path)));
    const first = h.requester.request("GET", "/items");
    const second = h.requester.request("GET", "/sidebar");
    await vi.waitFor(() => expect(h.requests).toHaveLength(2));
    h.releaseSession(true);
    await expect(Promise.all([first, second])).resolves.toEqual(["/v1/items", "/v1/sidebar"]);
    expect(h.querySession).toHaveBeenCalledTimes(1);
    expect(h.requests.map((r) => r.path)).toEqual(["/v1/items", "/v1/sidebar", "/v1/items", "/v1/sidebar"]);
    expect(h.events).toEqual([]);
  });

  it("gives up with session-lost when a repeated request is refused again", async () => {
    const h = harness(() => status(401), { signedIn: true });
    await expect(h.requester.request("GET", "/items")).rejects.toMatchObject({ status: 401 });
    expect(h.requests).toHaveLength(2);
    expect(h.events).toEqual(["tarvine:session-lost"]);
  });

  it.each([
    ["no user", false],
    ["a failing query", "throws"],
  ])("gives up with session-lost on %s", async (_label, answer) => {
    const h = harness(() => status(401));
    if (answer === "throws") h.querySession.mockImplementationOnce(() => Promise.reject(new Error("down")));
    else h.releaseSession(answer as boolean);
    await expect(h.requester.request("GET", "/items")).rejects.toBeInstanceOf(ApiError);
    expect(h.requests).toHaveLength(1);
    expect(h.events).toEqual(["tarvine:session-lost"]);
  });

  it.each([
    [{ "retry-after": "7" }, "Too many requests. Try again in 7s."],
    [{}, "Too many requests. Please try again later."],
    [{ "retry-after": "Wed, 21 Oct 2026 07:28:00 GMT" }, "Too many requests. Please try again later."],
  ])("toasts a 429 with %j", async (headers, message) => {
    const h = harness(() => status(429, headers));
    await expect(h.requester.request("GET", "/items")).rejects.toMatchObject({ status: 429 });
    expect(h.toasts).toEqual([message]);
    expect(h.requests).toHaveLength(1);
  });
});

describe("rateLimitMessage", () => {
  it.each([
    ["0", "Too many requests. Try again in 0s."],
    [" 12 ", "Too many requests. Try again in 12s."],
    ["-3", "Too many requests. Please try again later."],
    ["1.5", "Too many requests. Please try again later."],
    [null, "Too many requests. Please try again later."],
  ])("%j", (value, message) => {
    expect(rateLimitMessage(value)).toBe(message);
  });
});
