import { errorText, logger } from "../lib/logger.js";

/**
 * PostgreSQL ends one of two transactions that wait for each other's row locks (or that cannot
 * be serialised) and asks the client to try again; these are the codes it answers then. The
 * other transaction goes on, so running the loser again usually succeeds.
 */
const RETRYABLE = new Set(["40P01", "40001"]);

/**
 * Attempts at most, the first included. Several instances storing many feeds for the same readers
 * at once can lose three rounds in a row on a loaded machine; a lost round costs only its pause.
 */
const ATTEMPTS = 6;

const retryable = (error: unknown) =>
  typeof error === "object" && error !== null && RETRYABLE.has(String((error as { code?: unknown }).code));

/**
 * Runs a whole transaction again when the database aborted it only because of another one
 * (a deadlock or a serialisation failure); any other error, or the last attempt's, is thrown.
 * `run` must start its own transaction each time, so nothing of an aborted attempt remains.
 */
export async function retryConflicts<T>(run: () => Promise<T>, attempts = ATTEMPTS): Promise<T> {
  for (let attempt = 1; ; attempt++) {
    try {
      return await run();
    } catch (error) {
      if (attempt >= attempts || !retryable(error)) throw error;
      // Kept in the log: a deadlock that comes back points at two writers taking locks in different orders.
      logger.warn({ code: (error as { code?: string }).code, detail: (error as { detail?: string }).detail, where: (error as { where?: string }).where, attempt }, `transaction tried again: ${errorText(error)}`);
      // A short, growing pause lets the transaction that won finish first.
      await new Promise((resolve) => setTimeout(resolve, 10 * attempt + Math.random() * 10 * attempt));
    }
  }
}
