import { serve } from "@hono/node-server";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { readLaterStandIn } from "../../integrations/stand-in.js";
import { quickUser, seedFeed, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
/** The stand-in on a loopback port of its own, as the environment names it for tests and the demo. */
const standIn = readLaterStandIn();
let server: ReturnType<typeof serve>;

beforeAll(async () => {
  const port = await new Promise<number>((resolve) => {
    server = serve({ fetch: standIn.app.fetch, hostname: "127.0.0.1", port: 0 }, (info) => resolve(info.port));
  });
  const base = `http://127.0.0.1:${port}`;
  svc = await startTestService({ readLaterBase: base, fetchAllowOrigins: [new URL(base).origin] });
});
afterAll(async () => {
  await svc?.dispose();
  await new Promise((r) => server?.close(r));
});

async function linkedUser(links: Record<string, unknown>) {
  const u = await quickUser(svc, { confirmed: true });
  for (const [service, config] of Object.entries(links)) {
    expect((await svc.json("POST", `/v1/integrations/${service}`, { token: u.token, body: { config } })).status).toBe(201);
  }
  const { items } = await seedFeed(svc, u.userId, { title: `Later ${u.userId}`, count: 1 });
  return { ...u, item: items[0] as { id: string; title: string; canonical_url: string } };
}

describe("read-later integrations", () => {
  it("validates links per service and never returns or stores credentials in the clear", async () => {
    const u = await quickUser(svc, { confirmed: true });
    const cases: [string, unknown, number][] = [
      ["readwise", { config: { access_token: "rw-secret-token" } }, 201],
      ["readwise", { config: {} }, 400],
      ["instapaper", { config: { username: "me@example.test", extra: 1 } }, 400],
      ["cubox", { config: { api_url: "not a link" } }, 400],
      ["pocketbook", { config: {} }, 404],
    ];
    for (const [service, body, status] of cases) {
      expect((await svc.json("POST", `/v1/integrations/${service}`, { token: u.token, body })).status, `${service} ${JSON.stringify(body)}`).toBe(status);
    }
    const list = await svc.json("GET", "/v1/integrations", { token: u.token });
    expect(list.body.data).toEqual([{ service: "readwise", needs_reconnect: false, created_at: expect.any(String) }]);
    expect(JSON.stringify(list.body)).not.toContain("rw-secret-token");
    const stored = await svc.db.selectFrom("integrations").select("config").where("user_id", "=", u.userId).executeTakeFirstOrThrow();
    expect(stored.config).toMatch(/^v1:/);
    expect(stored.config).not.toContain("rw-secret");

    expect((await svc.json("DELETE", "/v1/integrations/readwise", { token: u.token })).status).toBe(200);
    expect((await svc.json("DELETE", "/v1/integrations/readwise", { token: u.token })).status).toBe(404);
  });

  it.each([
    ["readwise", { access_token: "rw-1" }, "Token rw-1", "Sent to Readwise"],
    ["instapaper", { username: "me@example.test", password: "pw" }, `Basic ${Buffer.from("me@example.test:pw").toString("base64")}`, "Sent to Instapaper"],
    ["raindrop", { test_token: "rd-1" }, "Bearer rd-1", "Sent to Raindrop"],
    ["cubox", { api_url: "https://cubox.example.test/c/api/save/abc" }, "Link https://cubox.example.test/c/api/save/abc", "Sent to Cubox"],
  ])("sends an item to %s with its credential", async (service, config, authorization, message) => {
    const u = await linkedUser({ [service]: config });
    const sent = await svc.json("POST", `/v1/items/${u.item.id}/read-later?service=${service}`, { token: u.token });
    expect(sent).toMatchObject({ status: 200, body: { message } });
    expect(standIn.saved.at(-1)).toEqual({ service, authorization, url: u.item.canonical_url, title: u.item.title });
  });

  it("marks a link whose credential the service refuses as needing reconnection, until it is linked again", async () => {
    const u = await linkedUser({ raindrop: { test_token: "revoked-token" } });
    const saves = standIn.saved.length;
    const send = () => svc.json("POST", `/v1/items/${u.item.id}/read-later?service=raindrop`, { token: u.token });
    expect(await send()).toMatchObject({ status: 409, body: { error: "NEEDS_RECONNECT", message: "Relink Raindrop to send articles to it" } });
    expect((await svc.json("GET", "/v1/integrations", { token: u.token })).body.data).toEqual([expect.objectContaining({ service: "raindrop", needs_reconnect: true })]);
    expect(standIn.saved.length).toBe(saves);

    await svc.json("POST", "/v1/integrations/raindrop", { token: u.token, body: { config: { test_token: "fresh-token" } } });
    expect((await svc.json("GET", "/v1/integrations", { token: u.token })).body.data[0].needs_reconnect).toBe(false);
    expect((await send()).status).toBe(200);
  });

  it("asks for a new link when stored credentials cannot be opened", async () => {
    const u = await linkedUser({ readwise: { access_token: "rw-2" } });
    // A row sealed for somebody else, as if copied between accounts.
    const other = await linkedUser({ readwise: { access_token: "rw-other" } });
    const { config } = await svc.db.selectFrom("integrations").select("config").where("user_id", "=", other.userId).executeTakeFirstOrThrow();
    await svc.db.updateTable("integrations").set({ config }).where("user_id", "=", u.userId).execute();
    const send = await svc.json("POST", `/v1/items/${u.item.id}/read-later?service=readwise`, { token: u.token });
    expect(send).toMatchObject({ status: 409, body: { error: "NEEDS_RECONNECT" } });
    expect(standIn.saved.some((s) => s.authorization === "Token rw-other" && s.url === u.item.canonical_url)).toBe(false);
  });

  it("seals credentials an earlier version stored in plain text, and they still send", async () => {
    const u = await linkedUser({});
    await svc.db.insertInto("integrations").values({ user_id: u.userId, service: "readwise", config: '{"access_token":"rw-plain"}', needs_reconnect: 0, created_at: new Date().toISOString() }).execute();
    await svc.readLater.sealPlainConfigs();
    const { config } = await svc.db.selectFrom("integrations").select("config").where("user_id", "=", u.userId).executeTakeFirstOrThrow();
    expect(config).not.toContain("rw-plain");
    expect((await svc.json("POST", `/v1/items/${u.item.id}/read-later?service=readwise`, { token: u.token })).status).toBe(200);
    expect(standIn.saved.at(-1)?.authorization).toBe("Token rw-plain");
  });

  it("answers errors for unknown services, services not linked, other users' items and an unreachable service", async () => {
    const u = await linkedUser({ readwise: { access_token: "rw-3" } });
    const stranger = await quickUser(svc, { confirmed: true });
    await svc.json("POST", "/v1/integrations/readwise", { token: stranger.token, body: { config: { access_token: "x" } } });
    const cases: [string, string, number, string][] = [
      [u.token, `/v1/items/${u.item.id}/read-later?service=pocket`, 400, "BAD_REQUEST"],
      [u.token, `/v1/items/${u.item.id}/read-later`, 400, "BAD_REQUEST"],
      [u.token, `/v1/items/${u.item.id}/read-later?service=cubox`, 400, "NOT_LINKED"],
      [stranger.token, `/v1/items/${u.item.id}/read-later?service=readwise`, 404, "NOT_FOUND"],
    ];
    for (const [token, path, status, error] of cases) {
      expect(await svc.json("POST", path, { token }), path).toMatchObject({ status, body: { error } });
    }

    const down = await startTestService({ readLaterBase: "http://127.0.0.1:9/services", fetchAllowOrigins: ["http://127.0.0.1:9"] });
    try {
      const v = await quickUser(down, { confirmed: true });
      const { items } = await seedFeed(down, v.userId, { title: "Down", count: 1 });
      await down.json("POST", "/v1/integrations/readwise", { token: v.token, body: { config: { access_token: "rw" } } });
      const send = await down.json("POST", `/v1/items/${items[0].id}/read-later?service=readwise`, { token: v.token });
      expect(send).toMatchObject({ status: 502, body: { error: "READ_LATER_FAILED", message: "Readwise could not be reached" } });
      // Not the credential's fault: the link stays usable.
      expect((await down.json("GET", "/v1/integrations", { token: v.token })).body.data[0].needs_reconnect).toBe(false);
    } finally {
      await down.dispose();
    }
  });

  it("reaches the stand-in the service serves itself when no other is configured", async () => {
    const own = await startTestService();
    try {
      const v = await quickUser(own, { confirmed: true });
      const { items } = await seedFeed(own, v.userId, { title: "Own", count: 1 });
      await own.json("POST", "/v1/integrations/readwise", { token: v.token, body: { config: { access_token: "rw" } } });
      expect(await own.json("POST", `/v1/items/${items[0].id}/read-later?service=readwise`, { token: v.token })).toMatchObject({ status: 200, body: { message: "Sent to Readwise" } });
    } finally {
      await own.dispose();
    }
  });
});
