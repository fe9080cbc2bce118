import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { quickUser, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
let u: Awaited<ReturnType<typeof quickUser>>;
beforeAll(async () => {
  svc = await startTestService();
  u = await quickUser(svc);
});
afterAll(async () => {
  await svc?.dispose();
});

const create = (body: unknown, token = u.token) => svc.json("POST", "/v1/saved-searches", { token, body });

describe("saved searches", () => {
  it("keeps a full filter as sent and gives it back", async () => {
    const query_data = {
      query: "garden",
      include_global: false,
      include_body: true,
      is_read: "unread",
      is_saved: "true",
      subscription_ids: ["s1"],
      subscription_options: [{ label: "Garden Weekly", value: "s1" }],
      tag_ids: ["t1"],
      tag_options: [{ label: "ideas", value: "t1" }],
      folder_ids: ["f1"],
      folder_options: [{ label: "Home", value: "f1" }],
      from_date: "2026-01-01",
      to_date: "2026-02-01T00:00:00.000Z",
    };
    const res = await create({ name: "  Everything  ", query_data });
    expect(res.status).toBe(201);
    expect(res.body).toMatchObject({ name: "Everything", query_data });
    expect((await svc.json("GET", `/v1/saved-searches/${res.body.id}`, { token: u.token })).body.query_data).toEqual(query_data);
  });

  it.each([
    ["an unknown field", { query: "x", script: "<img>" }],
    ["a query that is not text", { query: 7 }],
    ["a switch that is not a boolean", { query: "x", include_body: "yes" }],
    ["a read state of its own", { is_read: "sometimes" }],
    ["ids that are not a list of texts", { tag_ids: "t1" }],
    ["an option without a value", { tag_options: [{ label: "x" }] }],
    ["a date that is no date", { from_date: "someday" }],
    ["a filter that is not an object", ["query"]],
  ])("refuses %s in query_data, storing nothing", async (_case, query_data) => {
    const before = (await svc.json("GET", "/v1/saved-searches", { token: u.token })).body.pagination.total;
    const res = await create({ name: "Bad", query_data });
    expect(res.status).toBe(400);
    expect((await svc.json("GET", "/v1/saved-searches", { token: u.token })).body.pagination.total).toBe(before);
  });

  it("refuses the same in an update, leaving the search as it was", async () => {
    const { body: saved } = await create({ name: "Keep", query_data: { is_saved: "true" } });
    const res = await svc.json("PATCH", `/v1/saved-searches/${saved.id}`, { token: u.token, body: { query_data: { is_saved: 1 } } });
    expect(res.status).toBe(400);
    expect((await svc.json("GET", `/v1/saved-searches/${saved.id}`, { token: u.token })).body.query_data).toEqual({ is_saved: "true" });
  });

  it("never renames or deletes another user's search", async () => {
    const other = await quickUser(svc);
    const { body: mine } = await create({ name: "Mine", query_data: { query: "a" } });
    const { body: theirs } = await create({ name: "Theirs", query_data: {} }, other.token);
    expect((await svc.json("PATCH", `/v1/saved-searches/${theirs.id}`, { token: u.token, body: { name: "Mine now" } })).status).toBe(404);
    const bulk = await svc.json("DELETE", "/v1/saved-searches", { token: u.token, body: { search_ids: [mine.id, theirs.id] } });
    expect(bulk.body.deleted).toBe(1);
    expect((await svc.json("GET", `/v1/saved-searches/${theirs.id}`, { token: other.token })).body.name).toBe("Theirs");
  });
});
