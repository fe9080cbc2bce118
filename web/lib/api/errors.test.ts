import { describe, expect, it } from "vitest";
import { ApiError, NoResponseError, httpError, isAuthError, isNetworkError, toApiError } from "./errors";
import { retryDelay } from "./retry";

describe("httpError", () => {
  it.each([
    [
      422,
      { error: "VALIDATION", message: "bad", detail: "limit too large", details: [1] },
      "limit too large",
      "VALIDATION",
    ],
    [404, { error: "NOT_FOUND", message: "No such item" }, "No such item", "NOT_FOUND"],
    [500, "<html>oops</html>", "HTTP 500", undefined],
    [502, undefined, "HTTP 502", undefined],
    [400, { detail: "", message: "" }, "HTTP 400", undefined],
  ])("%i %j", (status, body, message, code) => {
    const error = httpError(status, body);
    expect(error).toBeInstanceOf(ApiError);
    expect(error.name).toBe("ApiError");
    expect(error.message).toBe(message);
    expect(error.status).toBe(status);
    expect(error.code).toBe(code);
  });
});

describe("toApiError", () => {
  it.each([
    [new NoResponseError(), "Network error - no response received", "NETWORK_ERROR"],
    [new Error("boom"), "boom", "UNKNOWN_ERROR"],
    [new Error(""), "An unknown error occurred", "UNKNOWN_ERROR"],
    ["a string", "An unknown error occurred", "UNKNOWN_ERROR"],
  ])("%s", (input, message, code) => {
    const error = toApiError(input);
    expect(error.message).toBe(message);
    expect(error.code).toBe(code);
  });

  it("keeps an ApiError as it is", () => {
    const original = new ApiError("x", { status: 409 });
    expect(toApiError(original)).toBe(original);
  });
});

describe("error classes", () => {
  it.each([
    [{ status: 401, message: "" }, true, false],
    [{ status: 403, message: "" }, true, false],
    [{ status: 404, message: "HTTP 404" }, false, false],
    [new Error("Request failed: Unauthorized"), true, false],
    [new Error("forbidden here"), true, false],
    ["HTTP 401", true, false],
    [new TypeError("Failed to fetch"), false, true],
    [new Error("net::ERR_INTERNET_DISCONNECTED"), false, true],
    [new Error("connect ECONNREFUSED 127.0.0.1:39880"), false, true],
    [new Error("request timeout"), false, true],
    [new Error("Network error - no response received"), false, false],
    [null, false, false],
  ])("%j", (error, auth, network) => {
    expect(isAuthError(error)).toBe(auth);
    expect(isNetworkError(error)).toBe(network);
  });
});

describe("retryDelay", () => {
  const server = (status: number) => new ApiError(`HTTP ${status}`, { status });
  it.each([
    ["a network failure", new TypeError("Failed to fetch"), 1, false, null],
    ["an offline failure", new ApiError("You are offline", { code: "NETWORK_ERROR" }), 1, false, null],
    ["anything while offline", server(500), 1, true, null],
    ["an auth failure, first retry", server(401), 1, false, 1000],
    ["an auth failure, second retry", server(401), 2, false, null],
    ["a 404", server(404), 1, false, null],
    ["a 422", server(422), 1, false, null],
    ["a 429, first retry", server(429), 1, false, 1000],
    ["a 500, first retry", server(500), 1, false, 1000],
    ["a 500, second retry", server(500), 2, false, 2000],
    ["a 500, third retry", server(500), 3, false, 4000],
    ["a 500, fourth retry", server(500), 4, false, null],
  ])("%s", (_label, error, count, offline, expected) => {
    expect(retryDelay(error, count, offline, 0)).toBe(expected);
  });

  it("adds up to a second of jitter", () => {
    expect(retryDelay(server(503), 2, false, 0.999)).toBe(2999);
  });
});
