/**
 * The CPU time a private PostgreSQL server spends on a benchmark's requests. The service's own CPU
 * time leaves the database's work out, and on a busy machine the wall time is mostly waiting for a
 * core; the kernel's account of each connection's process (nanosecond-grained) is the work itself.
 * Processes that end meanwhile (a query's parallel workers, a closed connection) are counted from
 * the server's account of its ended children, in 10 ms ticks. Needs the server on this machine and
 * its processes readable, as the benchmarks' private server is.
 */
import { readdirSync, readFileSync } from "node:fs";
import pg from "pg";

function cpuMsOf(pid: number): number | null {
  try {
    return Number(readFileSync(`/proc/${pid}/schedstat`, "utf8").split(" ")[0]) / 1e6;
  } catch {
    return null; // the connection has ended
  }
}

/** The fields of /proc/PID/stat after the command name, which may contain spaces. */
function statFields(pid: number): string[] {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
}

/** CPU ms of a process's ended and reaped children. */
function endedChildrenCpuMs(pid: number): number {
  const fields = statFields(pid);
  const ticksPerSecond = 100;
  return ((Number(fields[13]) + Number(fields[14])) * 1000) / ticksPerSecond;
}

export interface PostgresCpuMeter {
  /** Starts a measurement; the function it answers gives the CPU ms used by the database since. */
  start(): Promise<() => Promise<number>>;
  close(): Promise<void>;
}

/** The processes the server has started (connections, parallel workers, autovacuum, ...). */
function childrenOf(server: number): number[] {
  const pids: number[] = [];
  for (const name of readdirSync("/proc")) {
    const pid = Number(name);
    if (!Number.isInteger(pid)) continue;
    try {
      if (Number(statFields(pid)[1]) === server) pids.push(pid);
    } catch {
      // ended while we looked
    }
  }
  return pids;
}

/**
 * A meter of the queries sent on connections to `database` (the meter's own left out): the
 * connections' processes and their parallel workers, not the server's own upkeep (autovacuum).
 */
export async function postgresCpuMeter(adminUrl: string, database: string): Promise<PostgresCpuMeter> {
  const client = new pg.Client(adminUrl);
  await client.connect();
  const own = (await client.query<{ pid: number }>("select pg_backend_pid() as pid")).rows[0].pid;
  const server = Number(statFields(own)[1]);
  const working = async () =>
    (
      await client.query<{ pid: number }>(
        "select pid from pg_stat_activity where datname = $1 and pid <> pg_backend_pid() and backend_type in ('client backend', 'parallel worker')",
        [database],
      )
    ).rows.map((r) => r.pid);
  return {
    async start() {
      const before = new Map<number, number>();
      for (const pid of childrenOf(server)) before.set(pid, cpuMsOf(pid) ?? 0);
      const endedBefore = endedChildrenCpuMs(server);
      const workingBefore = await working();
      return async () => {
        // A connection opened meanwhile counts from its start.
        let used = 0;
        for (const pid of new Set([...workingBefore, ...(await working())])) {
          const now = cpuMsOf(pid);
          if (now !== null) used += now - (before.get(pid) ?? 0);
        }
        // A process that ended meanwhile is in the ended children's account with all it ever used;
        // what it had used before is not this measurement's. One that began and ended within it (a
        // query's parallel worker) counts whole.
        let ended = endedChildrenCpuMs(server) - endedBefore;
        for (const [pid, cpu] of before) if (cpuMsOf(pid) === null) ended -= cpu;
        return used + Math.max(0, ended);
      };
    },
    close: () => client.end(),
  };
}
