import { ApiError } from "../lib/errors.js";
import { PoolBusy, TaskTimedOut } from "../lib/worker-pool.js";
import type { OpmlWorkers } from "./document.js";
import { invalidOpml, type OpmlEntry } from "./document.js";

/** An uploaded file of a megabyte parses in well under a second; one that takes this long is refused. */
const READ_LIMIT_MS = 10_000;

/** The feeds of an uploaded OPML file, read on a worker thread (a large file took the event loop half a second). */
export async function readOpmlFile(workers: OpmlWorkers, text: string): Promise<OpmlEntry[]> {
  let entries: OpmlEntry[] | null;
  try {
    entries = await workers.run("readOpml", text, { timeLimitMs: READ_LIMIT_MS });
  } catch (err) {
    if (err instanceof TaskTimedOut) throw invalidOpml("The file took too long to read");
    if (err instanceof PoolBusy) throw new ApiError(503, "BUSY", "Too many files are being read right now. Try again shortly.");
    throw err;
  }
  if (!entries) throw invalidOpml();
  return entries;
}
