/**
 * What the service benchmarks share: a service on a temporary SQLite file with one signed-in
 * account, and a timing loop that prints p50/p99 of an operation.
 */
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createService } from "../src/service.js";

export interface BenchService {
  databasePath: string;
  userId: string;
  /** Calls the API as the account; anything but 200 throws. */
  call(method: string, path: string, body?: unknown): Promise<any>;
  close(): Promise<void>;
}

/**
 * The library is filled straight into the SQLite file, so the service uses that file even when
 * DATABASE_URL is set.
 */
export async function startBenchService(prefix: string, email: string): Promise<BenchService> {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  const databasePath = join(dir, "service.sqlite");
  const svc = await createService({
    settings: { dataDir: dir, database: { kind: "sqlite", path: databasePath }, refreshMinutes: 0, seedDemo: false },
    log: () => {},
  });
  const ctx = await svc.auth.$context;
  const user = await ctx.internalAdapter.createUser({ email, name: "", emailVerified: true }, { method: "admin" });
  const token = (await ctx.internalAdapter.createSession(user.id)).token;
  return {
    databasePath,
    userId: user.id,
    async call(method, path, body) {
      const res = await svc.app.request(`http://127.0.0.1:39880${path}`, {
        method,
        headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      if (res.status !== 200) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
      return res.json();
    },
    async close() {
      await svc.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** Runs `fn` a few times to warm up, then `runs` times, and prints p50 and p99 with the goal. */
export async function measure(name: string, fn: () => Promise<unknown>, runs = 200, goal = "") {
  for (let i = 0; i < 5; i++) await fn();
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    await fn();
    times.push(performance.now() - t);
  }
  times.sort((a, b) => a - b);
  const q = (p: number) => times[Math.min(times.length - 1, Math.floor(p * times.length))].toFixed(2);
  console.log(`${name.padEnd(40)} p50 ${q(0.5).padStart(8)} ms   p99 ${q(0.99).padStart(8)} ms   (${goal ? `${goal}, ` : ""}${runs} runs)`);
}

/**
 * CPU time the main thread (the service's event loop) has used so far, in ms, from the kernel's
 * per-thread account: unlike wall time it barely moves with the machine's load, and unlike
 * process.cpuUsage() it leaves out the worker threads.
 */
export function mainThreadCpuMs(): number {
  const stat = readFileSync(`/proc/self/task/${process.pid}/stat`, "utf8");
  // The fields after the command name, which is in parentheses and may contain spaces.
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  const ticksPerSecond = 100;
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / ticksPerSecond;
}

/** Bytes the process has handed to write() so far: the database's log and file writes, mostly. */
export function bytesWritten(): number {
  return Number(/^wchar: (\d+)$/m.exec(readFileSync("/proc/self/io", "utf8"))?.[1] ?? 0);
}
