import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { seedFeed, quickUser, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
let u: Awaited<ReturnType<typeof quickUser>>;
beforeAll(async () => {
  svc = await startTestService();
  u = await quickUser(svc);
  await seedFeed(svc, u.userId, { title: "Garden Weekly", count: 3 });
  await seedFeed(svc, u.userId, { title: "Garden Radio", count: 2, sourceType: "podcast", itemType: "episode" });
  await seedFeed(svc, u.userId, { title: "Kitchen", count: 2 });
  await svc.json("POST", "/v1/folders", { token: u.token, body: { name: "Gardening" } });
  await svc.json("POST", "/v1/tags", { token: u.token, body: { name: "garden-ideas" } });
  await svc.json("POST", "/v1/saved-searches", { token: u.token, body: { name: "Garden unread", query_data: { query: "garden", is_read: "unread" } } });
});
afterAll(async () => {
  await svc?.dispose();
});

describe("search", () => {
  it("finds every kind of object for a word", async () => {
    const res = await svc.json("GET", "/v1/search?q=garden", { token: u.token });
    const types = new Set(res.body.data.map((r: any) => r.type));
    expect(types).toEqual(new Set(["article", "feed", "folder", "tag", "saved_search"]));
    expect(res.body.data.filter((r: any) => r.type === "feed").map((r: any) => r.data.title).sort()).toEqual(["Garden Radio", "Garden Weekly"]);
    expect((await svc.json("GET", "/v1/search?q=", { token: u.token })).body.data).toEqual([]);
  });

  it.each([
    ["/v1/search/feeds?q=garden&source_type=feed", ["Garden Weekly"]],
    ["/v1/search/feeds?q=garden&source_type=podcast", ["Garden Radio"]],
    ["/v1/search/feeds?q=GARDEN", ["Garden Radio", "Garden Weekly"]],
    ["/v1/search/folders?q=garden", ["Gardening"]],
    ["/v1/search/tags?q=ideas", ["garden-ideas"]],
    ["/v1/search/saved-searches?q=unread", ["Garden unread"]],
    ["/v1/search/feeds?q=nothing", []],
  ])("%s", async (path, names) => {
    const res = await svc.json("GET", path, { token: u.token });
    expect(res.body.data.map((r: any) => r.title ?? r.name)).toEqual(names);
    expect(res.body.pagination.has_more).toBe(false);
  });

  it("pages article results with has_more", async () => {
    const first = await svc.json("GET", "/v1/search/articles?q=garden&limit=2", { token: u.token });
    expect(first.body.data).toHaveLength(2);
    expect(first.body.has_more).toBe(true);
    const rest = await svc.json("GET", `/v1/search/articles?q=garden&limit=10&cursor=${first.body.pagination.next_cursor}`, { token: u.token });
    expect(rest.body.data).toHaveLength(3);
    expect(rest.body.has_more).toBe(false);
  });
});

describe("saved searches", () => {
  it("creates, renames, updates the query and deletes in bulk", async () => {
    const { token } = await quickUser(svc);
    const a = await svc.json("POST", "/v1/saved-searches", { token, body: { name: "  Saved only  ", query_data: { is_saved: "true" } } });
    expect(a.status).toBe(201);
    expect(a.body).toMatchObject({ name: "Saved only", query_data: { is_saved: "true" } });
    const b = await svc.json("POST", "/v1/saved-searches", { token, body: { name: "B", query_data: {} } });
    const renamed = await svc.json("PATCH", `/v1/saved-searches/${a.body.id}`, { token, body: { name: "Renamed", query_data: { query: "x" } } });
    expect(renamed.body).toMatchObject({ name: "Renamed", query_data: { query: "x" } });
    expect((await svc.json("POST", "/v1/saved-searches", { token, body: { name: "x".repeat(65), query_data: {} } })).status).toBe(400);
    const del = await svc.json("DELETE", "/v1/saved-searches", { token, body: { search_ids: [a.body.id, b.body.id] } });
    expect(del.body.deleted).toBe(2);
    expect((await svc.json("GET", "/v1/saved-searches", { token })).body.data).toEqual([]);
  });
});
