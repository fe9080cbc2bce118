/**
 * `make test-cluster`: starts a private PostgreSQL, three service instances and HAProxy on loopback,
 * runs every cluster check against them and stops everything it started, whatever the outcome.
 * Exits 1 when a check fails.
 */
import { startCluster } from "./cluster.js";
import { CHECKS } from "./checks/index.js";
import { startFeedOrigin } from "./checks/alerts.js";
import { startFeedFarm } from "./feed-farm.js";

// `node cluster/run.ts <words>` runs only the checks whose name contains them (while working on one).
const only = process.argv.slice(2).join(" ");
const chosen = CHECKS.filter((c) => c.name.includes(only));
const started = Date.now();
const log = (line: string) => console.log(`cluster: ${line} (${((Date.now() - started) / 1000).toFixed(1)} s)`);

const feeds = await startFeedOrigin();
process.env.TARVINE_CLUSTER_FEED_ORIGIN = feeds.origin;
const farm = await startFeedFarm();
let failed = false;
try {
  // One cluster for every check: each check's settings, and every origin of the feeds they serve.
  const env = Object.assign({}, ...chosen.map((c) => c.env ?? {}), { TARVINE_SERVICE_FETCH_ALLOW_ORIGINS: [feeds.origin, ...farm.origins].join(",") });
  const cluster = await startCluster({ log, env });
  // Ctrl-C or a stop of the run still stops what was started.
  const interrupt = () => void cluster.stop().finally(() => process.exit(130));
  process.once("SIGINT", interrupt);
  process.once("SIGTERM", interrupt);
  try {
    for (const check of chosen) {
      log(`check: ${check.name}`);
      try {
        await check.run(cluster, log, farm);
        log(`passed: ${check.name}`);
      } catch (err) {
        failed = true;
        console.error(`cluster: FAILED ${check.name}: ${err instanceof Error ? err.message : String(err)}`);
        for (const inst of cluster.instances) console.error(`--- ${inst.name} output ---\n${inst.output().slice(-3000)}`);
      }
    }
  } finally {
    await cluster.stop();
  }
} catch (err) {
  failed = true;
  console.error(`cluster: could not run: ${err instanceof Error ? err.message : String(err)}`);
} finally {
  await feeds.close();
  await farm.close();
}
log(failed ? "failed" : "every check passed");
process.exit(failed ? 1 : 0);
