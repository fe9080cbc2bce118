import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import pg from "pg";
import { afterAll, describe, expect, inject, it } from "vitest";
import { freshDatabase } from "../test/harness.js";
import { type JobQueue, LocalJobQueue } from "./job-queue.js";
import { PostgresJobQueue } from "./postgres-job-queue.js";

/** Waits until `ok` holds, for at most `ms` (generous: the machine is shared). */
async function until(ok: () => boolean | Promise<boolean>, ms = 15_000) {
  const deadline = Date.now() + ms;
  while (!(await ok())) {
    if (Date.now() > deadline) throw new Error("gave up waiting");
    await new Promise((r) => setTimeout(r, 50));
  }
}

const cleanups: (() => Promise<void>)[] = [];
afterAll(async () => {
  for (const c of cleanups.reverse()) await c();
});

interface Made {
  queue: JobQueue;
  /** The operator's view of a job that failed for good, where the queue keeps one. */
  failedRow?: (id: string) => Promise<{ state: string; message: string } | undefined>;
}

const implementations: [string, () => Promise<Made>][] = [["in the process", async () => ({ queue: new LocalJobQueue() })]];
if (inject("postgresAdminUrl")) {
  implementations.push([
    "shared in PostgreSQL",
    async () => {
      const dir = mkdtempSync(join(tmpdir(), "tarvine-jobs-test-"));
      const database = await freshDatabase(dir);
      if (database.target.kind !== "postgres") throw new Error("expected a PostgreSQL database");
      const queue = await PostgresJobQueue.open({ url: database.target.url, pollMs: 100 });
      const client = new pg.Client(database.target.url);
      await client.connect();
      cleanups.push(async () => {
        await client.end();
        await database.drop();
        rmSync(dir, { recursive: true, force: true });
      });
      const failedRow = async (id: string) => {
        const { rows } = await client.query("select state, output->>'message' as message from pgboss.job where id = $1", [id]);
        return rows[0] as { state: string; message: string } | undefined;
      };
      return { queue, failedRow };
    },
  ]);
}

describe.each(implementations)("the job queue %s", (_, make) => {
  it("runs a job, retries one that fails and tells why one failed for good", async () => {
    const { queue, failedRow } = await make();
    try {
      const tries = { flaky: 0, broken: 0 };
      const done: string[] = [];
      const givenUp: { data: unknown; reason: string }[] = [];
      await queue.work<{ n: number }>(
        "flaky",
        async (data, ctx) => {
          tries.flaky++;
          if (ctx.attempt === 1) throw new Error("not yet");
          done.push(`flaky ${data.n}`);
        },
        { retryLimit: 2 },
      );
      await queue.work<{ n: number }>(
        "broken",
        async () => {
          tries.broken++;
          throw new Error("the origin refused");
        },
        { retryLimit: 1, onGiveUp: async (data, reason) => void givenUp.push({ data, reason }) },
      );
      await queue.send("flaky", { n: 1 });
      const brokenId = await queue.send("broken", { n: 2 });
      await until(() => done.length === 1 && givenUp.length === 1);
      await queue.idle();
      // A retry that works ends the job; one that keeps failing is tried once more, then reported.
      expect(done).toEqual(["flaky 1"]);
      expect(tries).toEqual({ flaky: 2, broken: 2 });
      expect(givenUp).toEqual([{ data: { n: 2 }, reason: "the origin refused" }]);
      if (failedRow) expect(await failedRow(brokenId!)).toEqual({ state: "failed", message: "the origin refused" });
    } finally {
      await queue.stop();
    }
  });

  it("keeps one waiting job per key where asked, and none where not", async () => {
    const { queue } = await make();
    try {
      await queue.work("keyed", async () => {}, { oneWaitingPerKey: true });
      await queue.work("plain", async () => {});
      const later = { startAfterMs: 60 * 60_000 };
      const first = await queue.send("keyed", {}, { key: "feed-1", ...later });
      expect(first).toEqual(expect.any(String));
      expect(await queue.send("keyed", {}, { key: "feed-1", ...later })).toBeNull();
      expect(await queue.send("keyed", {}, { key: "feed-2", ...later })).toEqual(expect.any(String));
      expect(await queue.send("plain", {}, { key: "feed-1", ...later })).toEqual(expect.any(String));
      expect(await queue.send("plain", {}, { key: "feed-1", ...later })).toEqual(expect.any(String));
    } finally {
      await queue.stop();
    }
  });
});

describe.runIf(inject("postgresAdminUrl"))("the shared job queue's start", () => {
  it("lets instances starting together on a new database register the same kinds of job", async () => {
    const dir = mkdtempSync(join(tmpdir(), "tarvine-jobs-test-"));
    const database = await freshDatabase(dir);
    if (database.target.kind !== "postgres") throw new Error("expected a PostgreSQL database");
    const url = database.target.url;
    const queues = await Promise.all([1, 2, 3].map(() => PostgresJobQueue.open({ url, pollMs: 100 })));
    try {
      // What three instances do right after opening the queue: each kind makes its queue and its
      // queue of failures, all instances at once.
      const kinds = ["refresh", "import", "delivery", "narration", "translation", "grouping"];
      const registered = await Promise.allSettled(queues.flatMap((queue) => kinds.map((kind) => queue.work(kind, async () => {}))));
      expect(registered.filter((r) => r.status === "rejected")).toEqual([]);
      const id = await queues[0].send("narration", {});
      expect(id).toEqual(expect.any(String));
    } finally {
      for (const queue of queues) await queue.stop();
      await database.drop();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
