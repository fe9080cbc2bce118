/**
 * `make test-cluster`: starts a private PostgreSQL, three service instances and HAProxy on loopback,
 * runs every cluster check against them and stops everything it started, whatever the outcome.
 * Exits 1 when a check fails.
 */
import { startCluster } from "./cluster.js";
import { CHECKS } from "./checks/index.js";
import { startFeedOrigin } from "./checks/alerts.js";

const started = Date.now();
const log = (line: string) => console.log(`cluster: ${line} (${((Date.now() - started) / 1000).toFixed(1)} s)`);

const feeds = await startFeedOrigin();
process.env.TARVINE_CLUSTER_FEED_ORIGIN = feeds.origin;
let failed = false;
try {
  const cluster = await startCluster({ log, env: { TARVINE_SERVICE_FETCH_ALLOW_ORIGINS: feeds.origin } });
  // Ctrl-C or a stop of the run still stops what was started.
  const interrupt = () => void cluster.stop().finally(() => process.exit(130));
  process.once("SIGINT", interrupt);
  process.once("SIGTERM", interrupt);
  try {
    for (const check of CHECKS) {
      log(`check: ${check.name}`);
      try {
        await check.run(cluster, log);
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
}
log(failed ? "failed" : "every check passed");
process.exit(failed ? 1 : 0);
