import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { rss, quickUser, startFixtureServer, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
let fixture: Awaited<ReturnType<typeof startFixtureServer>>;
beforeAll(async () => {
  fixture = await startFixtureServer();
  svc = await startTestService({ fetchAllowOrigins: [fixture.origin] });
});
afterAll(async () => {
  await svc?.dispose();
  await fixture?.close();
});

/** Reads server-sent events from a response until `want` of the given name arrived. */
async function readEvents(res: Response, name: string) {
  const reader = res.body!.getReader();
  const decoder = new TextDecoder();
  let buf = "";
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) throw new Error("stream ended");
      buf += decoder.decode(value, { stream: true });
      for (const block of buf.split("\n\n").slice(0, -1)) {
        const ev = /^event: (.*)$/m.exec(block)?.[1];
        const data = /^data: (.*)$/m.exec(block)?.[1];
        if (ev === name && data) return JSON.parse(data);
      }
    }
  } finally {
    await reader.cancel();
  }
}

describe("alert stream", () => {
  it.each([[undefined], ["not-a-token"]])("refuses token %s with 401", async (token) => {
    const res = await svc.call("GET", "/notifications", { token });
    expect(res.status).toBe(401);
  });

  it("delivers new_articles after a refresh finds new items, keyed by subscription", async () => {
    const u = await quickUser(svc);
    const other = await quickUser(svc);
    const first = [{ guid: "1", title: "Old news", date: "2026-03-01T09:00:00Z" }];
    fixture.set("/live.xml", "application/rss+xml", rss("Live", first), '"v1"');
    const sub = await svc.json("POST", "/v1/discovery", { token: u.token, body: { url: `${fixture.origin}/live.xml` } });
    expect(sub.body.status).toBe("subscribed");
    const subId = sub.body.subscription_id as string;

    const stream = await svc.call("GET", "/notifications", { token: u.token });
    expect(stream.status).toBe(200);
    expect(stream.headers.get("content-type")).toContain("text/event-stream");
    const otherStream = await svc.call("GET", "/notifications", { token: other.token });

    // Unchanged feed: a conditional request answered 304 adds nothing.
    fixture.requests.length = 0;
    expect(await svc.refresher.refreshAll()).toMatchObject({ newItems: 0, failed: 0 });
    expect(fixture.requests.find((r) => r.path === "/live.xml")?.ifNoneMatch).toBe('"v1"');

    fixture.set(
      "/live.xml",
      "application/rss+xml",
      rss("Live", [...first, { guid: "2", title: "Breaking", date: "2026-03-02T09:00:00Z" }, { guid: "3", title: "Later", date: "2026-03-02T10:00:00Z" }]),
      '"v2"',
    );
    const eventP = readEvents(stream, "new_articles");
    expect(await svc.refresher.refreshAll()).toMatchObject({ newItems: 2 });
    const payload = await eventP;
    expect(payload).toEqual({ [subId]: { count: 2, last_update: "2026-03-02T10:00:00.000Z" } });

    const side = await svc.json("GET", "/v1/sidebar", { token: u.token });
    expect(side.body.subscriptions[0]).toMatchObject({ unread_count: 3, last_update: "2026-03-02T10:00:00.000Z" });

    // The other user, not subscribed, heard nothing and their stream is still open.
    expect(svc.hub.connections(other.userId)).toBe(1);
    await otherStream.body!.cancel();
    // The stream notices the cancel on its next turn; wait for that rather than for a set time.
    for (let i = 0; i < 200 && svc.hub.connections(other.userId) > 0; i++) await new Promise((r) => setImmediate(r));
    expect(svc.hub.connections(other.userId)).toBe(0);
    expect(svc.hub.connections(u.userId)).toBe(0);
  });

  it("keeps a failing feed's error and clears it on the next success", async () => {
    const u = await quickUser(svc);
    fixture.set("/flaky.xml", "application/rss+xml", rss("Flaky", [{ guid: "f1", title: "One", date: "2026-03-01T00:00:00Z" }]));
    const sub = await svc.json("POST", "/v1/discovery", { token: u.token, body: { url: `${fixture.origin}/flaky.xml` } });
    fixture.routes.delete("/flaky.xml");
    expect((await svc.refresher.refreshAll()).failed).toBeGreaterThanOrEqual(1);
    let s = await svc.json("GET", `/v1/subscriptions/${sub.body.subscription_id}`, { token: u.token });
    expect(s.body).toMatchObject({ error_count: 1, last_error: "The site answered 404 Not Found" });
    fixture.set("/flaky.xml", "text/html", "<html>not a feed</html>");
    await svc.refresher.refreshAll();
    s = await svc.json("GET", `/v1/subscriptions/${sub.body.subscription_id}`, { token: u.token });
    expect(s.body).toMatchObject({ error_count: 2, last_error: "Not a feed: the address returned a web page" });
    fixture.set("/flaky.xml", "application/rss+xml", rss("Flaky", [{ guid: "f1", title: "One", date: "2026-03-01T00:00:00Z" }]));
    await svc.refresher.refreshAll();
    s = await svc.json("GET", `/v1/subscriptions/${sub.body.subscription_id}`, { token: u.token });
    expect(s.body).toMatchObject({ error_count: 0, last_error: null });
  });
});
