import { createServer } from "node:http";
import { Webhook } from "standardwebhooks";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { ManualClock } from "../../test/clock.js";
import { quickUser, rss, startFixtureServer, startTestService, type TestService } from "../../test/harness.js";
import { DISABLED_REASON } from "../../webhooks/dispatcher.js";
import { WEBHOOKS_PER_USER } from "../../webhooks/store.js";

const RETRY_MS = [1000, 60_000];
const DISABLE_AFTER = 4;

let svc: TestService;
const clock = new ManualClock();
let fixture: Awaited<ReturnType<typeof startFixtureServer>>;
/** What the receiver saw, with whether the Standard Webhooks library accepted the signature. */
const received: { path: string; body: string; verified: boolean; webhookId: string }[] = [];
/** Receiver's answer per path; 200 by default. */
const answers = new Map<string, number>();
/** The secret each receiving path verifies with (the one its webhook was created with). */
const secrets = new Map<string, string>();
const receiver = createServer((req, res) => {
  let body = "";
  req.on("data", (c) => (body += c));
  req.on("end", () => {
    const path = req.url ?? "";
    let verified = false;
    try {
      new Webhook(secrets.get(path) ?? "whsec_MfKQ9r8GKYqrTwjUPD8ILPZIo2LaLaSw").verify(body, req.headers as Record<string, string>);
      verified = true;
    } catch {
      // Left false: the test says what it expected.
    }
    received.push({ path, body, verified, webhookId: String(req.headers["webhook-id"]) });
    res.writeHead(answers.get(path) ?? 200).end();
  });
});
let hookOrigin = "";

beforeAll(async () => {
  await new Promise<void>((r) => receiver.listen(0, "127.0.0.1", r));
  hookOrigin = `http://127.0.0.1:${(receiver.address() as { port: number }).port}`;
  fixture = await startFixtureServer();
  svc = await startTestService(
    { fetchAllowOrigins: [fixture.origin, hookOrigin], webhookRetry: { retryDelaysMs: RETRY_MS, disableAfter: DISABLE_AFTER } },
    { clock },
  );
});
afterAll(async () => {
  await svc?.dispose();
  await fixture?.close();
  await new Promise<void>((r) => receiver.close(() => r()));
});

async function createHook(token: string, path: string, events: string[], name?: string) {
  const created = await svc.json("POST", "/v1/webhooks", { token, body: { url: `${hookOrigin}${path}`, events, ...(name ? { name } : {}) } });
  expect(created.status).toBe(201);
  secrets.set(path, created.body.secret);
  return created.body as { id: string; secret: string };
}

/** Lets the clock reach the next retry and waits for that attempt to finish. */
async function nextRetry() {
  const wait = clock.nextIn();
  expect(wait, "a retry is scheduled").not.toBeNull();
  clock.advance(wait!);
  await svc.webhooks.settle();
  return wait!;
}

describe("webhooks", () => {
  it("refuses plain-HTTP endpoints elsewhere, unknown events and unknown fields", async () => {
    const { token } = await quickUser(svc);
    for (const body of [
      { url: "http://hooks.example.test/x", events: ["article.new"] },
      { url: "https://hooks.example.test/x", events: ["article.exploded"] },
      { url: "https://hooks.example.test/x", events: [] },
      { url: "not an address", events: ["article.new"] },
      { url: `https://hooks.example.test/${"x".repeat(2048)}`, events: ["article.new"] },
    ]) {
      const r = await svc.json("POST", "/v1/webhooks", { token, body });
      expect(r.status, JSON.stringify(body).slice(0, 80)).toBe(400);
    }
    const hook = await createHook(token, "/fields", ["article.new"]);
    expect((await svc.json("PATCH", `/v1/webhooks/${hook.id}`, { token, body: { secret: "mine" } })).status).toBe(400);
  });

  it("signs deliveries so a Standard Webhooks receiver accepts them, and logs them", async () => {
    const u = await quickUser(svc);
    const hook = await createHook(u.token, "/in", ["article.new", "article.starred"], "Mine");
    expect(hook.secret).toMatch(/^whsec_/);
    expect((await svc.json("GET", `/v1/webhooks/${hook.id}`, { token: u.token })).body.secret).toBeUndefined();

    received.length = 0;
    const test = await svc.json("POST", `/v1/webhooks/${hook.id}/test`, { token: u.token, body: {} });
    expect(test.body).toMatchObject({ status: "success", attempts: 1, response_status: 200, event_type: "webhook.test" });
    expect(received).toEqual([expect.objectContaining({ path: "/in", verified: true, webhookId: test.body.event_id })]);

    // A receiver holding another secret refuses the same delivery.
    secrets.set("/in", "whsec_" + Buffer.alloc(24, 7).toString("base64"));
    await svc.json("POST", `/v1/webhooks/${hook.id}/test`, { token: u.token, body: {} });
    expect(received.at(-1)?.verified).toBe(false);
    secrets.set("/in", hook.secret);

    fixture.set("/hooked.xml", "application/rss+xml", rss("Hooked", [{ guid: "1", title: "One", date: "2026-05-01T00:00:00Z" }]));
    await svc.json("POST", "/v1/discovery", { token: u.token, body: { url: `${fixture.origin}/hooked.xml` } });
    fixture.set("/hooked.xml", "application/rss+xml", rss("Hooked", [
      { guid: "1", title: "One", date: "2026-05-01T00:00:00Z" },
      { guid: "2", title: "Two", date: "2026-05-02T00:00:00Z" },
    ]));
    received.length = 0;
    await svc.refresher.refreshAll();
    await svc.webhooks.settle();
    expect(received.map((r) => JSON.parse(r.body))).toEqual([expect.objectContaining({ type: "article.new", data: expect.objectContaining({ title: "Two" }) })]);

    const log = await svc.json("GET", `/v1/webhooks/${hook.id}/deliveries?limit=100&event_type=article.new`, { token: u.token });
    expect(log.body.data).toHaveLength(1);
    const stats = await svc.json("GET", `/v1/webhooks/${hook.id}/stats`, { token: u.token });
    expect(stats.body).toMatchObject({ total: 3, success: 3, failed: 0, success_rate: 100 });
  });

  it("sends subscription.added for every path that subscribes", async () => {
    const u = await quickUser(svc);
    await createHook(u.token, "/subs", ["subscription.added"]);
    received.length = 0;
    svc.webhooks.subscriptionAdded(u.userId, { subscription_id: "s1", url: "https://feeds.example.test/a.xml", title: "A" });
    await svc.webhooks.settle();
    expect(received.map((r) => JSON.parse(r.body))).toEqual([
      expect.objectContaining({ type: "subscription.added", data: { subscription_id: "s1", url: "https://feeds.example.test/a.xml", title: "A" } }),
    ]);
  });

  it("retries a failing delivery on the schedule and succeeds once the endpoint recovers", async () => {
    const u = await quickUser(svc);
    const hook = await createHook(u.token, "/flaky", ["article.starred"]);
    answers.set("/flaky", 503);
    received.length = 0;
    const first = await svc.json("POST", `/v1/webhooks/${hook.id}/test`, { token: u.token, body: {} });
    expect(first.body).toMatchObject({ status: "pending", attempts: 1, response_status: 503 });
    expect(Date.parse(first.body.next_attempt_at) - clock.now()).toBe(RETRY_MS[0]);

    // Nothing is sent before the wait is over.
    clock.advance(RETRY_MS[0] - 1);
    await svc.webhooks.settle();
    expect(received).toHaveLength(1);

    answers.delete("/flaky");
    clock.advance(1);
    await svc.webhooks.settle();
    const [d] = (await svc.json("GET", `/v1/webhooks/${hook.id}/deliveries`, { token: u.token })).body.data;
    expect(d).toMatchObject({ status: "success", attempts: 2, response_status: 200, next_attempt_at: null });
    // The same event, signed again: receivers can drop duplicates by its id.
    expect(received.map((r) => r.webhookId)).toEqual([first.body.event_id, first.body.event_id]);
    expect(received.every((r) => r.verified)).toBe(true);
    expect(clock.nextIn()).toBeNull();
  });

  it("marks a delivery failed once the schedule is used up, and a resend starts it over", async () => {
    const u = await quickUser(svc);
    const hook = await createHook(u.token, "/down", ["article.starred"]);
    answers.set("/down", 500);
    try {
      const first = await svc.json("POST", `/v1/webhooks/${hook.id}/test`, { token: u.token, body: {} });
      expect(await nextRetry()).toBe(RETRY_MS[0]);
      expect(await nextRetry()).toBe(RETRY_MS[1]);
      expect(clock.nextIn()).toBeNull();
      const [d] = (await svc.json("GET", `/v1/webhooks/${hook.id}/deliveries?status=failed`, { token: u.token })).body.data;
      expect(d).toMatchObject({ id: first.body.id, status: "failed", attempts: 3, response_status: 500 });

      answers.delete("/down");
      const resent = await svc.json("POST", `/v1/webhooks/${hook.id}/deliveries/${d.id}/resend`, { token: u.token });
      expect(resent.body).toMatchObject({ status: "success", attempts: 4 });
      // Three failures, then a success: the run of failures is over and the webhook stays on.
      expect((await svc.json("GET", `/v1/webhooks/${hook.id}`, { token: u.token })).body).toMatchObject({ is_active: true, disabled_reason: null });
    } finally {
      answers.delete("/down");
    }
  });

  it(`switches a webhook off after ${DISABLE_AFTER} failed attempts in a row, ends its retries, and resumes on request`, async () => {
    const u = await quickUser(svc, { confirmed: true });
    const hook = await createHook(u.token, "/fail", ["article.starred"]);
    const events: string[] = [];
    const stop = svc.hub.subscribe(u.userId, (e) => events.push(e.name));
    answers.set("/fail", 500);
    try {
      await svc.json("POST", `/v1/webhooks/${hook.id}/test`, { token: u.token, body: {} });
      await svc.json("POST", `/v1/webhooks/${hook.id}/test`, { token: u.token, body: {} });
      // Two failures, under the limit.
      expect((await svc.json("GET", `/v1/webhooks/${hook.id}`, { token: u.token })).body.is_active).toBe(true);
      // Both deliveries' retries fall due at once; each failure counts, which makes four.
      await nextRetry();
      const off = await svc.json("GET", `/v1/webhooks/${hook.id}`, { token: u.token });
      expect(off.body).toMatchObject({ is_active: false, disabled_reason: DISABLED_REASON });
      await vi.waitFor(() => expect(events.filter((name) => name === "webhook_disabled")).toHaveLength(1));
      // No retry of this webhook waits any more, and nothing it logged is left pending.
      const sent = received.length;
      clock.advance(10 * 60_000);
      await svc.webhooks.settle();
      expect(received.length).toBe(sent);
      const log = (await svc.json("GET", `/v1/webhooks/${hook.id}/deliveries`, { token: u.token })).body.data;
      expect(log.map((d: { status: string }) => d.status)).toEqual(["failed", "failed"]);
      expect((await svc.json("POST", `/v1/webhooks/${hook.id}/deliveries/${log[0].id}/resend`, { token: u.token })).status).toBe(409);
    } finally {
      answers.delete("/fail");
      stop();
    }

    await svc.json("PATCH", `/v1/webhooks/${hook.id}`, { token: u.token, body: { is_active: true } });
    expect((await svc.json("GET", `/v1/webhooks/${hook.id}`, { token: u.token })).body).toMatchObject({ is_active: true, disabled_reason: null });
    const failed = (await svc.json("GET", `/v1/webhooks/${hook.id}/deliveries?status=failed`, { token: u.token })).body.data;
    const resent = await svc.json("POST", `/v1/webhooks/${hook.id}/deliveries/${failed[0].id}/resend`, { token: u.token });
    expect(resent.body).toMatchObject({ status: "success" });
    expect((await svc.json("DELETE", `/v1/webhooks/${hook.id}`, { token: u.token })).status).toBe(200);
    expect((await svc.json("GET", `/v1/webhooks/${hook.id}`, { token: u.token })).status).toBe(404);
  });

  it(`refuses a webhook past the ${WEBHOOKS_PER_USER}th of a user, even asked for many at once, and takes one again after a delete`, async () => {
    const u = await quickUser(svc, { confirmed: true });
    const create = (token: string, i: number) => svc.json("POST", "/v1/webhooks", { token, body: { url: `https://hooks.example.test/many/${i}`, events: ["article.new"] } });
    // A burst: the requests must not all see room for one more.
    const burst = await Promise.all(Array.from({ length: WEBHOOKS_PER_USER + 5 }, (_, i) => create(u.token, i)));
    expect(burst.filter((r) => r.status === 201)).toHaveLength(WEBHOOKS_PER_USER);
    const refused = burst.filter((r) => r.status !== 201);
    expect(refused).toHaveLength(5);
    for (const r of refused) {
      expect(r).toMatchObject({ status: 409, body: { error: "WEBHOOK_LIMIT_REACHED", message: `You can have at most ${WEBHOOKS_PER_USER} webhooks`, detail: expect.any(String) } });
    }
    const listed = (await svc.json("GET", "/v1/webhooks", { token: u.token })).body.data;
    expect(listed).toHaveLength(WEBHOOKS_PER_USER);

    expect((await create((await quickUser(svc)).token, 0)).status).toBe(201);
    expect((await svc.json("DELETE", `/v1/webhooks/${listed[0].id}`, { token: u.token })).status).toBe(200);
    expect((await create(u.token, 99)).status).toBe(201);
    expect((await create(u.token, 100)).status).toBe(409);
  });

  it("holds no retry for a paused or deleted webhook, and a resumed one retries again", async () => {
    const u = await quickUser(svc, { confirmed: true });
    const hook = await createHook(u.token, "/paused", ["article.starred"]);
    answers.set("/paused", 503);
    try {
      expect(clock.nextIn()).toBeNull();
      const first = await svc.json("POST", `/v1/webhooks/${hook.id}/test`, { token: u.token, body: {} });
      expect(first.body.status).toBe("pending");
      expect(clock.nextIn()).not.toBeNull();
      await svc.json("PATCH", `/v1/webhooks/${hook.id}`, { token: u.token, body: { is_active: false } });
      expect(clock.nextIn()).toBeNull();

      answers.delete("/paused");
      await svc.json("PATCH", `/v1/webhooks/${hook.id}`, { token: u.token, body: { is_active: true } });
      await nextRetry();
      expect((await svc.json("GET", `/v1/webhooks/${hook.id}/deliveries`, { token: u.token })).body.data[0]).toMatchObject({ id: first.body.id, status: "success" });

      answers.set("/paused", 503);
      await svc.json("POST", `/v1/webhooks/${hook.id}/test`, { token: u.token, body: {} });
      expect(clock.nextIn()).not.toBeNull();
      expect((await svc.json("DELETE", `/v1/webhooks/${hook.id}`, { token: u.token })).status).toBe(200);
      expect(clock.nextIn()).toBeNull();
    } finally {
      answers.delete("/paused");
    }
  });

  it("picks up waiting retries after a restart", async () => {
    const u = await quickUser(svc);
    const hook = await createHook(u.token, "/later", ["article.starred"]);
    answers.set("/later", 502);
    const first = await svc.json("POST", `/v1/webhooks/${hook.id}/test`, { token: u.token, body: {} });
    answers.delete("/later");
    // A stop cancels the timer; a new dispatcher over the same database finds the delivery again.
    await svc.webhooks.close();
    expect(clock.nextIn()).toBeNull();
    const { WebhookDispatcher } = await import("../../webhooks/dispatcher.js");
    const again = new WebhookDispatcher(svc.db, svc.fetcher, svc.hub, svc.webhooks.secrets, { retryDelaysMs: RETRY_MS, disableAfter: DISABLE_AFTER }, clock);
    await again.resume();
    clock.advance(RETRY_MS[0]);
    await again.settle();
    const [d] = (await svc.json("GET", `/v1/webhooks/${hook.id}/deliveries`, { token: u.token })).body.data;
    expect(d).toMatchObject({ id: first.body.id, status: "success", attempts: 2 });
  });
});
