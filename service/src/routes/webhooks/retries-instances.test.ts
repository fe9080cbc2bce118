import { createServer } from "node:http";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { createService, type Service } from "../../service.js";
import { quickUser, startTestService, type TestService } from "../../test/harness.js";

const RETRY_MS = [400, 400];

async function until<T>(probe: () => Promise<T | undefined>, ms = 30_000): Promise<T> {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error("gave up waiting");
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Retries wait in the shared queue only on PostgreSQL; on SQLite they are timers (webhooks.test.ts).
describe.skipIf(!inject("postgresAdminUrl"))("webhook retries with two instances on one database", () => {
  const received: string[] = [];
  const answers = new Map<string, number>();
  const receiver = createServer((req, res) => {
    req.resume();
    req.on("end", () => {
      received.push(req.url ?? "");
      res.writeHead(answers.get(req.url ?? "") ?? 200).end();
    });
  });
  let a: TestService;
  let b: Service;
  let hookOrigin = "";
  beforeAll(async () => {
    await new Promise<void>((r) => receiver.listen(0, "127.0.0.1", r));
    hookOrigin = `http://127.0.0.1:${(receiver.address() as { port: number }).port}`;
    a = await startTestService({
      fetchAllowOrigins: [hookOrigin],
      webhookRetry: { retryDelaysMs: RETRY_MS, disableAfter: 10 },
      jobQueue: { kind: "postgres", pollMs: 100 },
    });
    b = await createService({ settings: { ...a.settings }, log: () => {} });
  });
  afterAll(async () => {
    await b?.close();
    await a?.dispose();
    await new Promise<void>((r) => receiver.close(() => r()));
  });

  async function deliveryOf(token: string, hookId: string) {
    return (await a.json("GET", `/v1/webhooks/${hookId}/deliveries`, { token })).body.data[0] as Record<string, unknown>;
  }

  async function hookAt(token: string, path: string) {
    const created = await a.json("POST", "/v1/webhooks", { token, body: { url: `${hookOrigin}${path}`, events: ["article.starred"] } });
    expect(created.status).toBe(201);
    return created.body.id as string;
  }

  it("attempts each retry once, whichever instance takes it and however often it is queued", { timeout: 60_000 }, async () => {
    const u = await quickUser(a);
    const hookId = await hookAt(u.token, "/flaky");
    answers.set("/flaky", 503);
    const first = await a.json("POST", `/v1/webhooks/${hookId}/test`, { token: u.token, body: {} });
    expect(first.body).toMatchObject({ status: "pending", attempts: 1 });
    answers.delete("/flaky");
    // Every instance queues the waiting retry again (as each does at start), and once it is due
    // both run it at the same moment besides: still one attempt.
    await Promise.all([a.webhooks.resume(), b.webhooks.resume(), a.webhooks.resume()]);
    await new Promise((r) => setTimeout(r, Date.parse(first.body.next_attempt_at) - Date.now()));
    await Promise.all([a.webhooks.retryJob(first.body.id, 1), b.webhooks.retryJob(first.body.id, 1)]);
    const done = await until(async () => {
      const d = await deliveryOf(u.token, hookId);
      return d.status === "pending" ? undefined : d;
    });
    expect(done).toMatchObject({ status: "success", attempts: 2, response_status: 200 });
    await Promise.all([a.jobs.idle(), b.jobs.idle()]);
    expect(received.filter((p) => p === "/flaky")).toEqual(["/flaky", "/flaky"]);
  });

  it("shows a delivery that failed for good with its reason in the webhook's deliveries", { timeout: 60_000 }, async () => {
    const u = await quickUser(a);
    const hookId = await hookAt(u.token, "/down");
    answers.set("/down", 500);
    await a.json("POST", `/v1/webhooks/${hookId}/test`, { token: u.token, body: {} });
    const done = await until(async () => {
      const d = await deliveryOf(u.token, hookId);
      return d.status === "pending" ? undefined : d;
    });
    expect(done).toMatchObject({ status: "failed", attempts: RETRY_MS.length + 1, response_status: 500, error: "status 500", next_attempt_at: null });
    expect(received.filter((p) => p === "/down")).toHaveLength(RETRY_MS.length + 1);
  });
});
