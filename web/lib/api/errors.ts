// The one error type the service client raises, and the two classes screens
// ask about (is it the session? is it the network?).

export interface ErrorBody {
  error?: unknown;
  message?: unknown;
  detail?: unknown;
  details?: unknown;
}

export class ApiError extends Error {
  readonly status: number | undefined;
  readonly code: string | undefined;
  readonly detail: unknown;
  readonly details: unknown;

  constructor(message: string, init: { status?: number; code?: string; detail?: unknown; details?: unknown } = {}) {
    super(message);
    this.name = "ApiError";
    this.status = init.status;
    this.code = init.code;
    this.detail = init.detail;
    this.details = init.details;
  }
}

/** Raised for a request that got no answer at all. */
export class NoResponseError extends Error {
  constructor(cause?: unknown) {
    super("no response", { cause });
    this.name = "NoResponseError";
  }
}

function text(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

/** The error for an HTTP answer outside 2xx. */
export function httpError(status: number, body: unknown): ApiError {
  const record = (typeof body === "object" && body !== null ? body : {}) as ErrorBody;
  const message = text(record.detail) ?? text(record.message) ?? `HTTP ${status}`;
  return new ApiError(message, {
    status,
    code: text(record.error),
    detail: record.detail,
    details: record.details,
  });
}

/** Any failure of a request, as an ApiError. */
export function toApiError(error: unknown): ApiError {
  if (error instanceof ApiError) return error;
  if (error instanceof NoResponseError) {
    return new ApiError("Network error - no response received", { code: "NETWORK_ERROR" });
  }
  const message = error instanceof Error && error.message ? error.message : "An unknown error occurred";
  return new ApiError(message, { code: "UNKNOWN_ERROR" });
}

const AUTH_WORDS = ["401", "403", "unauthorized", "forbidden", "Unauthorized", "Forbidden"];
const NETWORK_WORDS = [
  "Failed to fetch",
  "NetworkError",
  "network error",
  "fetch failed",
  "ERR_INTERNET_DISCONNECTED",
  "ERR_NETWORK",
  "timeout",
  "ECONNREFUSED",
  "ENOTFOUND",
];

function statusOf(error: unknown): number | undefined {
  const status = (error as { status?: unknown } | null)?.status;
  return typeof status === "number" ? status : undefined;
}

function messageOf(error: unknown): string {
  if (typeof error === "string") return error;
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === "string" ? message : "";
}

export function isAuthError(error: unknown): boolean {
  const status = statusOf(error);
  if (status === 401 || status === 403) return true;
  const message = messageOf(error);
  return AUTH_WORDS.some((word) => message.includes(word));
}

export function isNetworkError(error: unknown): boolean {
  const message = messageOf(error);
  return NETWORK_WORDS.some((word) => message.includes(word));
}
