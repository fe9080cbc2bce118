import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { quickUser, seedFeed, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.dispose();
});

describe("read-later integrations", () => {
  it("links and unlinks a service without ever returning its credentials", async () => {
    const u = await quickUser(svc);
    const { items } = await seedFeed(svc, u.userId, { title: "Later", count: 1 });
    const cases: [string, unknown, number][] = [
      ["readwise", { config: { access_token: "rw-secret-token" } }, 201],
      ["readwise", { config: {} }, 400],
      ["instapaper", { config: { username: "me@example.test", extra: 1 } }, 400],
      ["pocketbook", { config: {} }, 404],
    ];
    for (const [service, body, status] of cases) {
      expect((await svc.json("POST", `/v1/integrations/${service}`, { token: u.token, body })).status, `${service} ${JSON.stringify(body)}`).toBe(status);
    }
    const list = await svc.json("GET", "/v1/integrations", { token: u.token });
    expect(list.body.data).toEqual([{ service: "readwise", needs_reconnect: false, created_at: expect.any(String) }]);
    expect(JSON.stringify(list.body)).not.toContain("rw-secret-token");

    // Offline, sending is refused honestly with the error body.
    const send = await svc.json("POST", `/v1/items/${items[0].id}/read-later?service=readwise`, { token: u.token });
    expect(send.status).toBe(503);
    expect(send.body).toMatchObject({ error: "SERVICE_UNAVAILABLE", message: "Service unavailable" });
    expect((await svc.json("POST", `/v1/items/${items[0].id}/read-later?service=raindrop`, { token: u.token })).body.error).toBe("NOT_LINKED");

    expect((await svc.json("DELETE", "/v1/integrations/readwise", { token: u.token })).status).toBe(200);
    expect((await svc.json("DELETE", "/v1/integrations/readwise", { token: u.token })).status).toBe(404);
  });
});
