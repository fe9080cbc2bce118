import { createRequire } from "node:module";
import { Worker } from "node:worker_threads";
import { logger } from "../lib/logger.js";

/**
 * Copies the SQLite write-ahead log back into the database file on a thread of its own, with its
 * own connection. Left to the writing connection, the copy runs inside whichever request commits
 * past the log's threshold and holds it (and the event loop) up; a large "mark all read" would
 * spend most of its time there. A passive checkpoint never blocks readers or the writer.
 */
const WORKER = `
const { parentPort, workerData } = require("node:worker_threads");
const Database = require(workerData.module);
const db = new Database(workerData.path, { fileMustExist: true });
db.pragma("busy_timeout = 1000");
const timer = setInterval(() => {
  try {
    db.pragma("wal_checkpoint(PASSIVE)");
  } catch {
    // Busy or closing: the next turn tries again.
  }
}, workerData.intervalMs);
parentPort.on("message", () => {
  clearInterval(timer);
  db.close();
  parentPort.close();
});
`;

export interface Checkpointer {
  stop(): Promise<void>;
}

export function startCheckpointer(path: string, intervalMs = 250): Checkpointer {
  const module = createRequire(import.meta.url).resolve("better-sqlite3");
  const worker = new Worker(WORKER, { eval: true, workerData: { path, module, intervalMs } });
  worker.unref();
  worker.on("error", (err) => logger.error(`tarvine-service: checkpoint thread failed: ${err.message}`));
  const exited = new Promise<void>((resolve) => worker.once("exit", () => resolve()));
  return {
    async stop() {
      // Held again while it closes its connection: an unreferenced thread would let the process
      // end with the close still pending.
      worker.ref();
      worker.postMessage("stop");
      await exited;
    },
  };
}
