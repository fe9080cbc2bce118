import type { DB } from "../db/database.js";
import { readerVersion } from "../db/reader-versions.js";

/**
 * Story answers kept between requests, written out as JSON. Building one reads a few hundred item
 * records; between two requests usually nothing a reader sees has changed. A kept answer is served
 * only while the reader's version is the one it was built at and time alone has not yet changed it.
 */

/** Answers kept at most: a few readers' lists and briefings, a few hundred kilobytes each. */
const KEPT = 32;

export interface BuiltAnswer {
  body: string;
  /** Epoch milliseconds from which the answer is out of date even if nothing is written. */
  validUntil: number;
}

/** A store of kept answers for one database; `answer` gives the kept one or builds it anew. */
export function keptAnswers(db: DB) {
  const kept = new Map<string, BuiltAnswer & { version: number }>();
  return async function answer(userId: string, name: string, build: () => Promise<BuiltAnswer>, now = Date.now()): Promise<string> {
    // The version is read before the answer is built: a write committed in between leaves the
    // kept answer marked older than it is (built again next time), never newer.
    const version = await readerVersion(db, userId);
    const key = `${userId}\u0000${name}`;
    const found = kept.get(key);
    kept.delete(key);
    if (found && found.version === version && now < found.validUntil) {
      kept.set(key, found); // the most recently used goes last, the oldest first
      return found.body;
    }
    const built = await build();
    if (kept.size >= KEPT) kept.delete(kept.keys().next().value as string);
    kept.set(key, { ...built, version });
    return built.body;
  };
}
