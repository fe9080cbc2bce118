/**
 * A cluster of the service on loopback, as separate machines would run it: one private PostgreSQL
 * server, several service processes (each with a data and key directory of its own, all given one
 * shared directory) and HAProxy in front of them. Everything started here is started with a
 * parent-death signal and stopped by `stop`, by the pids started here.
 */
import { type ChildProcess, execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import pg from "pg";
import { startPrivatePostgres } from "../src/test/postgres-server.js";

const SERVICE_DIR = join(dirname(fileURLToPath(import.meta.url)), "..");

export interface Instance {
  name: string;
  origin: string;
  port: number;
  dataDir: string;
  process: ChildProcess;
  /** What the process printed, newest last (its log lines and mailbox lines). */
  output(): string;
  /** Ends the process at once (SIGKILL), as a machine that fails would. */
  kill(): Promise<void>;
}

export interface Cluster {
  /** The load balancer's origin: what clients use. */
  origin: string;
  instances: Instance[];
  databaseUrl: string;
  sharedDir: string;
  stop(): Promise<void>;
}

export interface ClusterOptions {
  instances?: number;
  /** More environment for every instance (e.g. refresh settings, allowed fixture origins). */
  env?: Record<string, string>;
  /** Called with progress lines. */
  log?: (line: string) => void;
  /** More arguments for Node in every instance (e.g. `--cpu-prof` to see where a benchmark's time goes). */
  nodeArgs?: string[];
  /**
   * Starts each instance once the one before is healthy, for runs that measure something other
   * than a start. Instances started together on a new database is what the checks do.
   */
  oneByOne?: boolean;
}

/** A free loopback port: bound by the kernel's choice, then released for the process to take. */
export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
  });
}

function exited(child: ChildProcess) {
  return child.exitCode !== null || child.signalCode !== null;
}

/** Sends `signal` to a child started here and waits for it to end (SIGKILL after `graceMs`). */
export function stopChild(child: ChildProcess, signal: NodeJS.Signals = "SIGTERM", graceMs = 10_000): Promise<void> {
  if (exited(child)) return Promise.resolve();
  return new Promise((resolve) => {
    const escalate = setTimeout(() => child.kill("SIGKILL"), graceMs);
    child.once("exit", () => {
      clearTimeout(escalate);
      resolve();
    });
    child.kill(signal);
  });
}

/** A child that ends when this process ends, however it ends. */
function spawnTied(command: string[], opts: { cwd?: string; env?: NodeJS.ProcessEnv }) {
  const child = spawn("setpriv", ["--pdeathsig=KILL", "--", ...command], { ...opts, stdio: ["ignore", "pipe", "pipe"] });
  let out = "";
  const keep = (chunk: Buffer) => {
    out = (out + chunk.toString()).slice(-20_000);
  };
  child.stdout?.on("data", keep);
  child.stderr?.on("data", keep);
  return { child, output: () => out };
}

async function waitHealthy(origin: string, child: ChildProcess, output: () => string, timeoutMs = 90_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (exited(child)) throw new Error(`${origin} exited at start:\n${output()}`);
    try {
      const res = await fetch(`${origin}/health`, { signal: AbortSignal.timeout(2000) });
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error(`${origin} did not become healthy:\n${output()}`);
    await new Promise((r) => setTimeout(r, 250));
  }
}

function haproxyConfig(port: number, backends: Instance[]) {
  return `global
  maxconn 512

defaults
  mode http
  # A request sent to an instance that just died goes to another before the health check notices.
  retries 3
  option redispatch
  timeout connect 2s
  timeout client 60s
  timeout server 60s
  # The alert stream is a long response.
  timeout tunnel 1h

frontend tarvine
  bind 127.0.0.1:${port}
  default_backend instances

backend instances
  balance roundrobin
  option httpchk GET /health
${backends.map((b) => `  server ${b.name} 127.0.0.1:${b.port} check inter 1s fall 2 rise 1`).join("\n")}
`;
}

export async function startCluster(opts: ClusterOptions = {}): Promise<Cluster> {
  const log = opts.log ?? (() => {});
  const count = opts.instances ?? 3;
  const root = mkdtempSync(join(tmpdir(), "tarvine-cluster-"));
  const sharedDir = join(root, "shared");
  mkdirSync(sharedDir, { mode: 0o700 });
  const started: ChildProcess[] = [];
  let stopPostgres = async () => {};
  const instances: Instance[] = [];
  const stop = async () => {
    await Promise.all(started.map((c) => stopChild(c)));
    await stopPostgres();
    rmSync(root, { recursive: true, force: true });
  };
  try {
    log("starting PostgreSQL");
    const pgServer = await startPrivatePostgres();
    stopPostgres = pgServer.stop;
    const admin = new pg.Client(pgServer.adminUrl);
    await admin.connect();
    await admin.query("create database tarvine");
    await admin.end();
    const url = new URL(pgServer.adminUrl);
    url.pathname = "/tarvine";
    const databaseUrl = url.toString();

    const balancerPort = await freePort();
    const origin = `http://127.0.0.1:${balancerPort}`;
    for (let i = 0; i < count; i++) {
      const name = `instance-${i + 1}`;
      const port = await freePort();
      const dataDir = join(root, name, "data");
      const env: NodeJS.ProcessEnv = {
        PATH: process.env.PATH,
        HOME: join(root, name),
        DATABASE_URL: databaseUrl,
        TARVINE_SERVICE_PORT: String(port),
        TARVINE_SERVICE_DATA_DIR: dataDir,
        TARVINE_SERVICE_CONFIG_DIR: join(root, name, "config"),
        TARVINE_SERVICE_PUBLIC_ORIGIN: origin,
        TARVINE_SERVICE_SHARED_DIR: sharedDir,
        TARVINE_SERVICE_SEED_DEMO: "0",
        TARVINE_SERVICE_DEMO_MEDIA: "0",
        TARVINE_SERVICE_REFRESH_MINUTES: "0",
        TARVINE_SERVICE_LOG_LEVEL: "warn",
        ...opts.env,
      };
      const { child, output } = spawnTied([process.execPath, ...(opts.nodeArgs ?? []), "--import", "tsx", "src/index.ts"], { cwd: SERVICE_DIR, env });
      started.push(child);
      if (opts.oneByOne) await waitHealthy(`http://127.0.0.1:${port}`, child, output);
      instances.push({
        name,
        origin: `http://127.0.0.1:${port}`,
        port,
        dataDir,
        process: child,
        output,
        kill: () => stopChild(child, "SIGKILL"),
      });
    }
    log(`starting ${count} instances`);
    await Promise.all(instances.map((inst) => waitHealthy(inst.origin, inst.process, inst.output)));

    const config = join(root, "haproxy.cfg");
    writeFileSync(config, haproxyConfig(balancerPort, instances));
    execFileSync("haproxy", ["-c", "-q", "-f", config]);
    const balancer = spawnTied(["haproxy", "-db", "-f", config], {});
    started.push(balancer.child);
    log(`HAProxy at ${origin}`);
    await waitHealthy(origin, balancer.child, balancer.output, 30_000);
    return { origin, instances, databaseUrl, sharedDir, stop };
  } catch (err) {
    await stop();
    throw err;
  }
}
