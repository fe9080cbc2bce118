// Starts the reference service for one test run: its own loopback port, a
// temporary data directory, no scheduled refresh. Stopped by its process id.

import { spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "..");

/** A port on 127.0.0.1 that nothing listens on right now. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function waitForHealth(origin, child, deadlineMs) {
  const until = Date.now() + deadlineMs;
  while (Date.now() < until) {
    if (child.exitCode !== null) throw new Error(`the service exited with ${child.exitCode}`);
    try {
      const answer = await fetch(`${origin}/health`);
      if (answer.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`the service did not answer /health within ${deadlineMs} ms`);
}

/** `demo`: seed the demo account and its library before the service answers. */
/** `trustedOrigins`: where the pages are served from, trusted for callback addresses as the web host is. */
/** `env`: more settings (short schedules, loopback receivers). */
export async function startService({ demo = false, trustedOrigins = [], env = {} } = {}) {
  const serviceDir = path.join(REPO_ROOT, "service");
  const dataDir = await mkdtemp(path.join(tmpdir(), "tarvine-e2e-service-"));
  const port = await freePort();
  const log = [];
  const child = spawn(path.join(serviceDir, "node_modules", ".bin", "tsx"), ["src/index.ts"], {
    cwd: serviceDir,
    env: {
      ...process.env,
      TARVINE_SERVICE_PORT: String(port),
      TARVINE_SERVICE_DATA_DIR: dataDir,
      // The service's keys, kept beside the test's data instead of in the user's configuration.
      TARVINE_SERVICE_CONFIG_DIR: path.join(dataDir, "keys"),
      TARVINE_SERVICE_REFRESH_MINUTES: "0",
      TARVINE_SERVICE_SEED_DEMO: demo ? "1" : "0",
      TARVINE_SERVICE_EXTRA_ORIGINS: trustedOrigins.join(","),
      ...env,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  child.stdout.on("data", (chunk) => log.push(String(chunk)));
  child.stderr.on("data", (chunk) => log.push(String(chunk)));
  const origin = `http://127.0.0.1:${port}`;
  try {
    await waitForHealth(origin, child, 60_000);
  } catch (error) {
    child.kill("SIGTERM");
    throw new Error(`${error.message}\n${log.join("")}`);
  }
  return {
    origin,
    port,
    log,
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once("exit", resolve));
        process.kill(child.pid, "SIGTERM");
        await Promise.race([exited, new Promise((r) => setTimeout(r, 5000))]);
        if (child.exitCode === null) process.kill(child.pid, "SIGKILL");
      }
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}
