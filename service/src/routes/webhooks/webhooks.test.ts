import { createServer } from "node:http";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { quickUser, rss, startFixtureServer, startTestService, type TestService } from "../../test/harness.js";
import { MAX_CONSECUTIVE_FAILURES, sign } from "../../webhooks/dispatcher.js";

let svc: TestService;
let fixture: Awaited<ReturnType<typeof startFixtureServer>>;
const received: { headers: Record<string, string | string[] | undefined>; body: string }[] = [];
let answer = 200;
const receiver = createServer((req, res) => {
  let body = "";
  req.on("data", (c) => (body += c));
  req.on("end", () => {
    received.push({ headers: req.headers, body });
    res.writeHead(answer).end();
  });
});
let hookOrigin = "";

beforeAll(async () => {
  await new Promise<void>((r) => receiver.listen(0, "127.0.0.1", r));
  hookOrigin = `http://127.0.0.1:${(receiver.address() as { port: number }).port}`;
  fixture = await startFixtureServer();
  svc = await startTestService({ fetchAllowOrigins: [fixture.origin, hookOrigin] });
});
afterAll(async () => {
  await svc?.dispose();
  await fixture?.close();
  await new Promise<void>((r) => receiver.close(() => r()));
});

describe("webhooks", () => {
  it("refuses plain-HTTP endpoints elsewhere and unknown events", async () => {
    const { token } = await quickUser(svc);
    for (const body of [
      { url: "http://hooks.example.test/x", events: ["article.new"] },
      { url: "https://hooks.example.test/x", events: ["article.exploded"] },
      { url: "https://hooks.example.test/x", events: [] },
    ]) {
      expect((await svc.json("POST", "/v1/webhooks", { token, body })).status).toBe(400);
    }
  });

  it("signs deliveries, logs them, and sends new articles to subscribed hooks only", async () => {
    const u = await quickUser(svc);
    const created = await svc.json("POST", "/v1/webhooks", { token: u.token, body: { url: `${hookOrigin}/in`, name: "Mine", events: ["article.new", "article.starred"] } });
    expect(created.status).toBe(201);
    expect(created.body.secret).toMatch(/^whsec_/);
    expect((await svc.json("GET", `/v1/webhooks/${created.body.id}`, { token: u.token })).body.secret).toBeUndefined();

    received.length = 0;
    const test = await svc.json("POST", `/v1/webhooks/${created.body.id}/test`, { token: u.token, body: {} });
    expect(test.body).toMatchObject({ status: "success", attempts: 1, response_status: 200, event_type: "webhook.test" });
    const h = received[0].headers;
    expect(h["webhook-signature"]).toBe(sign(created.body.secret, String(h["webhook-id"]), Number(h["webhook-timestamp"]), received[0].body));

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

    const log = await svc.json("GET", `/v1/webhooks/${created.body.id}/deliveries?limit=100&event_type=article.new`, { token: u.token });
    expect(log.body.data).toHaveLength(1);
    const stats = await svc.json("GET", `/v1/webhooks/${created.body.id}/stats`, { token: u.token });
    expect(stats.body).toMatchObject({ total: 2, success: 2, failed: 0, success_rate: 100 });
  });

  it(`switches a webhook off after ${MAX_CONSECUTIVE_FAILURES} failures in a row and resumes it on request`, async () => {
    const u = await quickUser(svc);
    const hook = (await svc.json("POST", "/v1/webhooks", { token: u.token, body: { url: `${hookOrigin}/fail`, events: ["article.starred"] } })).body;
    const events: string[] = [];
    const stop = svc.hub.subscribe(u.userId, (e) => events.push(e.name));
    answer = 500;
    try {
      for (let i = 0; i < MAX_CONSECUTIVE_FAILURES; i++) {
        const r = await svc.json("POST", `/v1/webhooks/${hook.id}/test`, { token: u.token, body: {} });
        expect(r.body).toMatchObject({ status: "failed", response_status: 500 });
      }
    } finally {
      answer = 200;
      stop();
    }
    const off = await svc.json("GET", `/v1/webhooks/${hook.id}`, { token: u.token });
    expect(off.body).toMatchObject({ is_active: false, disabled_reason: expect.any(String) });
    expect(events).toContain("webhook_disabled");
    const failed = (await svc.json("GET", `/v1/webhooks/${hook.id}/deliveries?status=failed`, { token: u.token })).body.data;
    expect((await svc.json("POST", `/v1/webhooks/${hook.id}/deliveries/${failed[0].id}/resend`, { token: u.token })).status).toBe(409);

    await svc.json("PATCH", `/v1/webhooks/${hook.id}`, { token: u.token, body: { is_active: true } });
    const resent = await svc.json("POST", `/v1/webhooks/${hook.id}/deliveries/${failed[0].id}/resend`, { token: u.token });
    expect(resent.body).toMatchObject({ status: "success", attempts: 2 });
    expect((await svc.json("DELETE", `/v1/webhooks/${hook.id}`, { token: u.token })).status).toBe(200);
    expect((await svc.json("GET", `/v1/webhooks/${hook.id}`, { token: u.token })).status).toBe(404);
  });
});
