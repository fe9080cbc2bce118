/**
 * Alert latency across instances: three service processes on one private PostgreSQL (the cluster
 * of `make test-cluster`); a reader's alert stream is held on one instance while another clears
 * their playback queue, which raises `queue_updated`. Each run measures from sending that request
 * to the event arriving on the stream, so it includes the request's own work; the request's answer
 * time is printed beside it. Prints p50 and p99 next to the goal. Asserts nothing.
 *
 *   npm run bench:alerts           # 200 runs
 *   npm run bench:alerts -- 50     # a shorter run
 */
import { startCluster } from "../cluster/cluster.js";
import { call, expectStatus, openAlertStream, signUpAndSignIn } from "../cluster/client.js";

const RUNS = Number(process.argv[2] ?? 200);
const WARMUP = 10;

const quantile = (xs: number[], q: number) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};

const cluster = await startCluster({ instances: 3 });
try {
  const [raising, holding] = cluster.instances;
  const { token } = await signUpAndSignIn(raising.origin, cluster.origin);
  const stream = await openAlertStream(holding.origin, token);
  const delivered: number[] = [];
  const answered: number[] = [];
  try {
    for (let i = 0; i < WARMUP + RUNS; i++) {
      const start = performance.now();
      const heard = stream.next("queue_updated", 10_000).then(() => performance.now() - start);
      const res = await call(raising.origin, "DELETE", "/v1/playback-queue", { token });
      const answer = performance.now() - start;
      expectStatus(res, 200, "clear the queue");
      const latency = await heard;
      if (i >= WARMUP) {
        delivered.push(latency);
        answered.push(answer);
      }
    }
  } finally {
    stream.close();
  }
  const ms = (x: number) => x.toFixed(1).padStart(7);
  console.log(`alert raised on one instance, heard on another   p50 ${ms(quantile(delivered, 0.5))} ms   p99 ${ms(quantile(delivered, 0.99))} ms   (goal: p99 <= 100 ms, ${RUNS} runs)`);
  console.log(`  the raising request's own answer               p50 ${ms(quantile(answered, 0.5))} ms   p99 ${ms(quantile(answered, 0.99))} ms`);
} finally {
  await cluster.stop();
}
