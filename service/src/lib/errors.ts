import type { Context } from "hono";
import { HTTPException } from "hono/http-exception";
import type { ContentfulStatusCode } from "hono/utils/http-status";
import { ZodError } from "zod";
import { logger } from "./logger.js";

/** Every 4xx/5xx answer of the service has this body, so clients can show `detail` or `message`. */
export interface ErrorBody {
  error: string;
  message: string;
  detail: string;
  details?: unknown;
}

export class ApiError extends Error {
  constructor(
    readonly status: ContentfulStatusCode,
    readonly code: string,
    message: string,
    readonly detail: string = message,
    readonly details?: unknown,
  ) {
    super(message);
  }
}

export const notFound = (what: string) => new ApiError(404, "NOT_FOUND", `${what} not found`);
export const badRequest = (message: string, details?: unknown) =>
  new ApiError(400, "BAD_REQUEST", message, message, details);

export function errorBody(code: string, message: string, detail = message, details?: unknown): ErrorBody {
  const body: ErrorBody = { error: code, message, detail };
  if (details !== undefined) body.details = details;
  return body;
}

const CODES: Record<number, string> = {
  400: "BAD_REQUEST",
  401: "UNAUTHORIZED",
  403: "FORBIDDEN",
  404: "NOT_FOUND",
  405: "METHOD_NOT_ALLOWED",
  409: "CONFLICT",
  413: "PAYLOAD_TOO_LARGE",
  415: "UNSUPPORTED_MEDIA_TYPE",
  422: "UNPROCESSABLE_ENTITY",
  429: "TOO_MANY_REQUESTS",
};

export function codeFor(status: number): string {
  return CODES[status] ?? (status >= 500 ? "INTERNAL_ERROR" : "ERROR");
}

export function zodDetails(err: ZodError) {
  return err.issues.map((i) => ({ path: i.path.join("."), message: i.message }));
}

/** Turns any thrown value into the error body; unexpected errors are logged and answered 500. */
export function handleError(err: unknown, c: Context) {
  if (err instanceof ApiError) {
    return c.json(errorBody(err.code, err.message, err.detail, err.details), err.status);
  }
  if (err instanceof ZodError) {
    const details = zodDetails(err);
    const first = details[0];
    const msg = first ? `${first.path || "body"}: ${first.message}` : "Invalid input";
    return c.json(errorBody("VALIDATION_ERROR", "Invalid request", msg, details), 400);
  }
  if (err instanceof HTTPException) {
    const status = err.status as ContentfulStatusCode;
    return c.json(errorBody(codeFor(status), err.message || "Request failed"), status);
  }
  // Better Auth's own errors, thrown by its server API inside our account endpoints.
  const status = (err as { statusCode?: unknown })?.statusCode;
  if (typeof status === "number" && status >= 400 && status < 500) {
    const body = (err as { body?: { code?: string; message?: string } }).body;
    const message = body?.message || (err as Error).message || "Request failed";
    return c.json(errorBody(body?.code ?? codeFor(status), message), status as ContentfulStatusCode);
  }
  logger.error({ err }, "unhandled error");
  return c.json(errorBody("INTERNAL_ERROR", "Internal server error"), 500);
}
