// Waits until the service answers /health, for launchers and end-to-end runs that start it in the
// background. Exit 0 when ready, 1 after the time-out (default 90 s; first argument overrides).
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const base = new URL(JSON.parse(readFileSync(join(root, "config", "default.json"), "utf8")).api_base);
if (process.env.TARVINE_SERVICE_PORT) base.port = process.env.TARVINE_SERVICE_PORT;
const deadline = Date.now() + Number(process.argv[2] ?? 90) * 1000;
const url = new URL("/health", base);

while (Date.now() < deadline) {
  try {
    const res = await fetch(url, { signal: AbortSignal.timeout(2000) });
    if (res.ok) {
      console.log(`tarvine-service ready at ${base.origin}`);
      process.exit(0);
    }
  } catch {
    // not listening yet
  }
  await new Promise((r) => setTimeout(r, 300));
}
console.error(`tarvine-service not ready at ${url} in time`);
process.exit(1);
