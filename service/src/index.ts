import { serve } from "@hono/node-server";
import { describeDatabase } from "./db/database.js";
import { createService } from "./service.js";
import { logger } from "./lib/logger.js";

// Whatever the service writes (the database, its log, narrations, exports, key files) is its
// user's alone, also where a file is made without an explicit mode.
process.umask(0o077);

const service = await createService();
if (service.settings.demoMediaAtStart) service.prepareDemoMedia();
const { host, port } = service.settings;

const server = serve({ fetch: service.app.fetch, hostname: host, port }, (info) => {
  logger.info(`tarvine-service listening on http://${info.address}:${info.port} (database ${describeDatabase(service.settings.database)})`);
});

server.on("error", (err) => {
  logger.fatal(`tarvine-service: cannot listen on ${host}:${port}: ${err.message}`);
  process.exit(1);
});

let stopping = false;
function stop(signal: string) {
  if (stopping) return;
  stopping = true;
  logger.info(`tarvine-service: ${signal}, shutting down`);
  server.close();
  // Open event streams would keep close() waiting; give them a moment, then leave.
  setTimeout(() => {
    void service.close().finally(() => process.exit(0));
  }, 200).unref();
}
process.on("SIGINT", () => stop("SIGINT"));
process.on("SIGTERM", () => stop("SIGTERM"));
