import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { quickUser, seedFeed, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.dispose();
});

describe("tags", () => {
  it("creates, counts tagged articles, renames without clashes and deletes in bulk", async () => {
    const u = await quickUser(svc);
    const { items } = await seedFeed(svc, u.userId, { title: "Tagged", count: 3 });
    const post = (name: string) => svc.json("POST", "/v1/tags", { token: u.token, body: { name } });
    const a = (await post("alpha")).body;
    const b = (await post("beta")).body;
    expect(a.id).toMatch(/^[0-9a-f-]{36}$/);
    expect((await post("alpha")).status).toBe(409);
    for (const i of items.slice(0, 2)) await svc.json("PATCH", `/v1/items/${i.id}`, { token: u.token, body: { tag_ids: [a.id] } });
    await svc.json("PATCH", `/v1/items/${items[0].id}`, { token: u.token, body: { tag_ids: [a.id, b.id] } });

    const list = (await svc.json("GET", "/v1/tags?limit=20&offset=0", { token: u.token })).body;
    expect(Object.fromEntries(list.data.map((t: any) => [t.name, t.article_count]))).toEqual({ alpha: 2, beta: 1 });
    const item = (await svc.json("GET", `/v1/items/${items[0].id}?mark_read=false`, { token: u.token })).body;
    expect(item.tags.map((t: any) => t.name).sort()).toEqual(["alpha", "beta"]);

    expect((await svc.json("PATCH", `/v1/tags/${b.id}`, { token: u.token, body: { name: "alpha" } })).status).toBe(409);
    expect((await svc.json("PATCH", `/v1/tags/${b.id}`, { token: u.token, body: { name: "gamma" } })).body.name).toBe("gamma");
    // Tagging with someone else's (or an unknown) tag is refused and changes nothing.
    expect((await svc.json("PATCH", `/v1/items/${items[2].id}`, { token: u.token, body: { tag_ids: ["nope"] } })).status).toBe(400);

    const del = await svc.json("DELETE", "/v1/tags", { token: u.token, body: { tag_ids: [a.id, b.id] } });
    expect(del.body.deleted).toBe(2);
    expect((await svc.json("GET", `/v1/items/${items[0].id}?mark_read=false`, { token: u.token })).body.tags).toEqual([]);
  });
});
