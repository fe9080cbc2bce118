import type { MiddlewareHandler } from "hono";
import { pino, type Level, type Logger } from "pino";

const LEVELS: readonly (Level | "silent")[] = ["fatal", "error", "warn", "info", "debug", "trace", "silent"];

/**
 * The log level: TARVINE_SERVICE_LOG_LEVEL when set; otherwise "warn" under Vitest, so test output
 * shows only what went wrong, and "info" everywhere else.
 */
export function logLevelFrom(env: NodeJS.ProcessEnv): Level | "silent" {
  const wanted = env.TARVINE_SERVICE_LOG_LEVEL?.trim().toLowerCase();
  if (!wanted) return env.VITEST ? "warn" : "info";
  const level = LEVELS.find((l) => l === wanted);
  if (!level) throw new Error(`TARVINE_SERVICE_LOG_LEVEL must be one of ${LEVELS.join(", ")}, not "${env.TARVINE_SERVICE_LOG_LEVEL}"`);
  return level;
}

/** The service's one logger: a JSON line per entry on standard output, level by name. */
export const logger = pino({
  level: logLevelFrom(process.env),
  base: undefined,
  timestamp: pino.stdTimeFunctions.isoTime,
  formatters: { level: (label) => ({ level: label }) },
});

/** The text of a thrown value for a one-line log entry. */
export function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/**
 * Logs each request once it is answered: method, path, status and time taken. The query string is
 * left out, since it may carry an address or a code.
 */
export function requestLogging(log: Logger = logger): MiddlewareHandler {
  return async (c, next) => {
    const started = performance.now();
    await next();
    log.info({ method: c.req.method, path: c.req.path, status: c.res.status, ms: Math.round(performance.now() - started) }, "request");
  };
}
