// The body of every worker-pool thread. Plain JavaScript, because a thread starts without the
// TypeScript loader the service runs under (and Vitest's transform never reaches a thread): tsx's
// scoped import loads the task module, whatever started the process.
import { parentPort, workerData } from "node:worker_threads";
import { tsImport } from "tsx/esm/api";

const { tasks } = await tsImport(workerData.module, import.meta.url);

parentPort.on("message", async ({ id, task, input }) => {
  try {
    const run = tasks[task];
    if (typeof run !== "function") throw new Error(`no task named ${task}`);
    parentPort.postMessage({ id, ok: true, value: await run(input) });
  } catch (err) {
    parentPort.postMessage({ id, ok: false, message: err instanceof Error ? err.message : String(err) });
  }
});
parentPort.postMessage({ ready: true });
