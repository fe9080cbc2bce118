import { execFileSync } from "node:child_process";
import pg from "pg";
import type { Cluster, Instance } from "../cluster.js";
import { type AlertStream, call, expectStatus, IMPORT_ENDED, openAlertStream, signUpAndSignIn, until, uploadOpml, waitForImport } from "../client.js";
import type { FeedFarm } from "../feed-farm.js";
import type { ClusterCheck } from "./check.js";

const FEEDS = 500;
const SET = "import";
/** The origin answers the feeds from this one on only after the kill: the import is under way, its runner waiting on them. */
const HOLD_FROM = 150;

/**
 * The instance whose connections the held requests came in on: `ss` names the process owning each
 * loopback socket, and the held requests' ports are that process's side of its connections.
 */
function instanceHolding(cluster: Cluster, ports: number[]): Instance | undefined {
  const sockets = execFileSync("ss", ["-Htnp", "state", "established"], { encoding: "utf8" });
  for (const line of sockets.split("\n")) {
    const local = line.trim().split(/\s+/)[2];
    const pid = Number(/pid=(\d+)/.exec(line)?.[1]);
    if (!local || !pid || !ports.some((p) => local.endsWith(`:${p}`))) continue;
    const inst = cluster.instances.find((i) => i.process.pid === pid);
    if (inst) return inst;
  }
  return undefined;
}

/** Where the import stands in the database and at the origin, for a failure's message. */
async function queueState(db: pg.Client, id: string, farm: FeedFarm): Promise<string> {
  const job = await db.query("SELECT status, runner, imported_feeds, failed_feeds, error FROM opml_jobs WHERE id = $1", [id]);
  const runs = await db.query(
    "SELECT id, state, retry_count, started_on, completed_on, output FROM pgboss.job WHERE name LIKE 'opml-import%' AND data->>'jobId' = $1 ORDER BY created_on",
    [id],
  );
  const asked = [...farm.requests(SET).values()].map((t) => t.length);
  const never = FEEDS - asked.length;
  return `opml_jobs: ${JSON.stringify(job.rows)}\nqueue: ${JSON.stringify(runs.rows)}\norigin: ${never} feeds never asked for, ${asked.filter((n) => n > 1).length} asked more than once`;
}

/**
 * A 500-feed OPML import through the balancer, its instance killed (SIGKILL) while the import is
 * under way: another instance takes the job over once its lease ran out and finishes it. Every
 * feed ends subscribed exactly once, the import is "completed" with all 500, and its completion is
 * announced once on the reader's streams. It kills an instance, so it runs last.
 */
export const importSurvivesKilledInstance: ClusterCheck = {
  name: "an OPML import survives a killed instance",
  // A short lease, so the dead instance's job is taken over within seconds.
  env: { TARVINE_SERVICE_JOB_LEASE_SECONDS: "15" },
  async run(cluster: Cluster, log, farm: FeedFarm) {
    const urls = Array.from({ length: FEEDS }, (_, n) => farm.url(SET, n));
    const { token } = await signUpAndSignIn(cluster.instances[0].origin, cluster.origin);
    const streams = new Map<Instance, AlertStream>();
    for (const inst of cluster.instances) streams.set(inst, await openAlertStream(inst.origin, token));
    const db = new pg.Client(cluster.databaseUrl);
    await db.connect();
    try {
      farm.hold(SET, HOLD_FROM);
      const id = await uploadOpml(cluster.origin, token, urls);
      const under = await waitForImport(cluster.origin, token, id, (s) => s.imported_feeds >= HOLD_FROM || IMPORT_ENDED.has(s.status), 300_000);
      if (IMPORT_ENDED.has(under.status)) throw new Error(`the import ended before the kill: ${under.status}`);
      const victim = await until(() => {
        const ports = farm.heldPorts();
        return ports.length ? instanceHolding(cluster, ports) : undefined;
      }, "the instance running the import");
      const runnerBefore = (await db.query<{ runner: string | null }>("SELECT runner FROM opml_jobs WHERE id = $1", [id])).rows[0]?.runner;
      await victim.kill();
      log(`killed ${victim.name} with ${under.imported_feeds} of ${FEEDS} feeds imported (runner ${runnerBefore})`);
      streams.get(victim)?.close();
      streams.delete(victim);
      farm.release();

      const done = await waitForImport(cluster.origin, token, id, (s) => IMPORT_ENDED.has(s.status), 300_000).catch(async (err) => {
        throw new Error(`${err instanceof Error ? err.message : String(err)}\n${await queueState(db, id, farm)}`);
      });
      if (done.status !== "completed" || done.imported_feeds !== FEEDS || done.failed_feeds !== 0 || done.duplicate_feeds !== 0) {
        throw new Error(`the import ended ${JSON.stringify({ ...done, failed_feeds_log: done.failed_feeds_log.slice(0, 3) })}`);
      }
      const runnerAfter = (await db.query<{ runner: string | null }>("SELECT runner FROM opml_jobs WHERE id = $1", [id])).rows[0]?.runner;
      if (!runnerAfter || runnerAfter === runnerBefore) throw new Error(`the import was not taken over (runner ${runnerBefore}, then ${runnerAfter})`);
      log(`another instance finished it (runner ${runnerAfter})`);

      // Each address once in the reader's library, and one feed row each.
      const listed = expectStatus(await call(cluster.origin, "GET", "/v1/subscriptions?limit=1000", { token }), 200, "subscriptions").body.data as { feed_url: string }[];
      const listedUrls = listed.map((s) => s.feed_url);
      const missing = urls.filter((u) => !listedUrls.includes(u));
      if (listed.length !== FEEDS || new Set(listedUrls).size !== FEEDS || missing.length) {
        throw new Error(`${listed.length} subscriptions (${new Set(listedUrls).size} distinct) for ${FEEDS} feeds, missing ${missing.slice(0, 3).join(", ")}`);
      }
      const rows = await db.query<{ url: string; n: string }>("SELECT url, count(*) AS n FROM feeds WHERE url = ANY($1) GROUP BY url HAVING count(*) > 1", [urls]);
      if (rows.rows.length) throw new Error(`feeds stored twice: ${rows.rows.map((r) => `${r.url} x${r.n}`).join(", ")}`);

      // Announced once on every stream still open, given time for a late second announcement.
      await new Promise((r) => setTimeout(r, 3000));
      for (const [inst, stream] of streams) {
        const told = stream.takeAll("opml_import_complete").filter((e) => (e as { import_id?: string }).import_id === id);
        if (told.length !== 1) throw new Error(`${inst.name} heard the import complete ${told.length} times`);
      }
      const fetched = farm.requests(SET);
      const unfetched = urls.filter((u) => !fetched.get(new URL(u).pathname)?.length);
      if (unfetched.length) throw new Error(`the origin never saw ${unfetched.length} feeds, e.g. ${unfetched[0]}`);
      const asked = urls.map((u) => fetched.get(new URL(u).pathname)!.length);
      log(`every feed subscribed once; the origin answered each ${Math.min(...asked)} to ${Math.max(...asked)} times (refreshes included)`);
    } finally {
      farm.release();
      for (const stream of streams.values()) stream.close();
      await db.end();
    }
  },
};
