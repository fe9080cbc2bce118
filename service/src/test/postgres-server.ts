/**
 * Vitest global setup of the PostgreSQL pass: a private server for the run, in a temporary
 * directory, reachable only through a Unix socket there. Test services create their own database
 * on it (see harness.ts). The server stops and the directory goes when the run ends, whatever the
 * results; if the run itself dies, the server gets SIGINT from the kernel when its parent goes.
 */
import { type ChildProcess, execFileSync, spawn } from "node:child_process";
import { chownSync, existsSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";
import pg from "pg";
import type { TestProject } from "vitest/node";

declare module "vitest" {
  export interface ProvidedContext {
    /** Connection string of the test server's maintenance database, as its superuser. */
    postgresAdminUrl: string;
  }
}

/** Where initdb and postgres live: $TARVINE_PG_BINDIR, the PATH, or Debian's newest server. */
function findServerBinaries(): string {
  const candidates = [
    ...(process.env.TARVINE_PG_BINDIR ? [process.env.TARVINE_PG_BINDIR] : []),
    ...(process.env.PATH ?? "").split(delimiter).filter(Boolean),
  ];
  const debian = "/usr/lib/postgresql";
  if (existsSync(debian)) {
    const versions = readdirSync(debian).filter((v) => /^\d+$/.test(v)).sort((a, b) => Number(b) - Number(a));
    candidates.push(...versions.map((v) => join(debian, v, "bin")));
  }
  const dir = candidates.find((d) => existsSync(join(d, "initdb")) && existsSync(join(d, "postgres")));
  if (!dir) {
    throw new Error(
      "PostgreSQL server binaries (initdb, postgres) not found: install the postgresql package " +
        "(scripts/install-deps.sh test) or set TARVINE_PG_BINDIR. To test on SQLite only: npm test -- --project sqlite",
    );
  }
  return dir;
}

/** initdb and postgres refuse to run as root; as root, the server runs as the postgres system user. */
function dropPrivileges(): string[] {
  return process.getuid?.() === 0 ? ["--reuid=postgres", "--regid=postgres", "--init-groups"] : [];
}

async function waitReady(url: string, server: ChildProcess, output: () => string) {
  const deadline = Date.now() + 30_000;
  for (;;) {
    if (server.exitCode !== null || server.signalCode !== null) throw new Error(`the test PostgreSQL server exited at start:\n${output()}`);
    const client = new pg.Client(url);
    try {
      await client.connect();
      await client.end();
      return;
    } catch (err) {
      await client.end().catch(() => {});
      if (Date.now() > deadline) throw new Error(`the test PostgreSQL server did not accept connections: ${String(err)}\n${output()}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}

function stopServer(server: ChildProcess): Promise<void> {
  if (server.exitCode !== null || server.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    // SIGINT is PostgreSQL's fast shutdown: it ends open sessions instead of waiting for them.
    const escalate = setTimeout(() => server.kill("SIGQUIT"), 10_000);
    server.once("exit", () => {
      clearTimeout(escalate);
      resolve();
    });
    server.kill("SIGINT");
  });
}

/**
 * Starts a private server in a temporary directory; `stop` ends it and removes the directory.
 * Also used by the service benchmarks.
 */
export async function startPrivatePostgres(): Promise<{ adminUrl: string; stop: () => Promise<void> }> {
  const bin = findServerBinaries();
  const dir = mkdtempSync(join(tmpdir(), "tarvine-pg-"));
  const data = join(dir, "data");
  let server: ChildProcess | undefined;
  const stop = async () => {
    if (server) await stopServer(server);
    rmSync(dir, { recursive: true, force: true });
  };
  try {
    if (process.getuid?.() === 0) {
      const { uid, gid } = systemUser("postgres");
      chownSync(dir, uid, gid);
    }
    // The C locale sorts text byte by byte, as SQLite does, so both passes expect the same order.
    const initdb = [join(bin, "initdb"), "-D", data, "-U", "postgres", "--auth=trust", "--encoding=UTF8", "--locale=C", "--no-sync"];
    execFileSync("setpriv", [...dropPrivileges(), "--", ...initdb], { stdio: ["ignore", "ignore", "pipe"] });
    // No TCP at all; and a throw-away cluster gains nothing from durability, which costs time.
    const config = ["listen_addresses=", "fsync=off", "synchronous_commit=off", "full_page_writes=off"];
    const postgres = [join(bin, "postgres"), "-D", data, "-k", dir, ...config.flatMap((c) => ["-c", c])];
    let log = "";
    server = spawn("setpriv", [...dropPrivileges(), "--pdeathsig=INT", "--", ...postgres], { stdio: ["ignore", "ignore", "pipe"] });
    server.stderr?.on("data", (chunk: Buffer) => {
      log = (log + chunk.toString()).slice(-4000);
    });
    const adminUrl = `postgresql://postgres@localhost/postgres?host=${encodeURIComponent(dir)}`;
    await waitReady(adminUrl, server, () => log);
    return { adminUrl, stop };
  } catch (err) {
    await stop();
    throw err;
  }
}

export default async function setup(project: TestProject) {
  const { adminUrl, stop } = await startPrivatePostgres();
  project.provide("postgresAdminUrl", adminUrl);
  return stop;
}

function systemUser(name: string): { uid: number; gid: number } {
  const id = (flag: string) => Number(execFileSync("id", [flag, name], { encoding: "utf8" }).trim());
  return { uid: id("-u"), gid: id("-g") };
}
