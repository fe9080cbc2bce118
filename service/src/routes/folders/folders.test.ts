import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { seedFeed, quickUser, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.dispose();
});

describe("folders", () => {
  it("nests three levels and refuses a fourth", async () => {
    const { token } = await quickUser(svc);
    const post = (body: unknown) => svc.json("POST", "/v1/folders", { token, body });
    const a = await post({ name: "A" });
    const b = await post({ name: "B", parent_id: a.body.id });
    const c = await post({ name: "C", parent_id: b.body.id });
    expect([a.body.depth, b.body.depth, c.body.depth]).toEqual([0, 1, 2]);
    expect(c.body).toMatchObject({ name: "C", parent_id: b.body.id, is_pinned: false, unread_count: 0 });
    const d = await post({ name: "D", parent_id: c.body.id });
    expect(d.status).toBe(400);
    expect(d.body.error).toBe("FOLDER_TOO_DEEP");
  });

  it("refuses moves that make a cycle or a tree too deep, and recomputes depths on a good move", async () => {
    const { token } = await quickUser(svc);
    const post = async (name: string, parent_id?: string) => (await svc.json("POST", "/v1/folders", { token, body: { name, parent_id } })).body;
    const a = await post("A");
    const b = await post("B", a.id);
    const x = await post("X");
    const y = await post("Y", x.id);

    const cases: [string, unknown, number, string?][] = [
      [a.id, { parent_id: a.id }, 400, "INVALID_PARENT"],
      [a.id, { parent_id: b.id }, 400, "INVALID_PARENT"],
      // X has a child, so under B (depth 1) its child would sit at depth 3.
      [x.id, { parent_id: b.id }, 400, "FOLDER_TOO_DEEP"],
      [x.id, { parent_id: "no-such-folder" }, 400, "UNKNOWN_FOLDER"],
      [x.id, { parent_id: "" }, 400, "VALIDATION_ERROR"],
      [x.id, { parent_id: a.id }, 200],
    ];
    for (const [id, body, status, code] of cases) {
      const res = await svc.json("PATCH", `/v1/folders/${id}`, { token, body });
      expect(res.status, JSON.stringify(body)).toBe(status);
      if (code) expect(res.body.error).toBe(code);
    }
    const yNow = await svc.json("GET", `/v1/folders/${y.id}`, { token });
    expect(yNow.body.depth).toBe(2);
  });

  it("deletes with a cascade: subfolders to the top, feeds uncategorised, items kept", async () => {
    const u = await quickUser(svc);
    const post = async (name: string, parent_id?: string) => (await svc.json("POST", "/v1/folders", { token: u.token, body: { name, parent_id } })).body;
    const top = await post("Top");
    const mid = await post("Mid", top.id);
    const leaf = await post("Leaf", mid.id);
    const feed = await seedFeed(svc, u.userId, { title: "Filed", count: 2, folderId: top.id });

    expect((await svc.json("DELETE", `/v1/folders/${top.id}`, { token: u.token })).status).toBe(200);
    const side = await svc.json("GET", "/v1/sidebar", { token: u.token });
    const folders = Object.fromEntries(side.body.folders.map((f: any) => [f.id, f]));
    expect(folders[top.id]).toBeUndefined();
    expect(folders[mid.id]).toMatchObject({ parent_id: null, depth: 0 });
    expect(folders[leaf.id]).toMatchObject({ parent_id: mid.id, depth: 1 });
    expect(side.body.subscriptions.find((s: any) => s.id === feed.subscription.id)).toMatchObject({ folder_id: null, unread_count: 2 });
    expect((await svc.json("DELETE", `/v1/folders/${top.id}`, { token: u.token })).status).toBe(404);
  });

  it("mutes every feed of a folder and its subfolders", async () => {
    const u = await quickUser(svc);
    const top = (await svc.json("POST", "/v1/folders", { token: u.token, body: { name: "T" } })).body;
    const sub = (await svc.json("POST", "/v1/folders", { token: u.token, body: { name: "S", parent_id: top.id } })).body;
    const f1 = await seedFeed(svc, u.userId, { title: "F1", count: 1, folderId: top.id });
    const f2 = await seedFeed(svc, u.userId, { title: "F2", count: 1, folderId: sub.id });
    const f3 = await seedFeed(svc, u.userId, { title: "F3", count: 1 });
    const res = await svc.json("PUT", `/v1/folders/${top.id}/subscriptions`, { token: u.token, body: { is_active: false } });
    expect(res.body.message).toEqual(expect.any(String));
    const subs = (await svc.json("GET", "/v1/sidebar", { token: u.token })).body.subscriptions;
    const active = Object.fromEntries(subs.map((s: any) => [s.id, s.is_active]));
    expect(active).toEqual({ [f1.subscription.id]: false, [f2.subscription.id]: false, [f3.subscription.id]: true });
  });
});

describe("bulk folder changes", () => {
  it("moves, pins and deletes several folders at once", async () => {
    const { token } = await quickUser(svc);
    const post = async (name: string) => (await svc.json("POST", "/v1/folders", { token, body: { name } })).body;
    const [parent, a, b] = [await post("Parent"), await post("A"), await post("B")];
    expect((await svc.json("PATCH", "/v1/folders", { token, body: { folder_ids: [a.id, b.id], parent_id: parent.id, is_pinned: true } })).status).toBe(200);
    const list = (await svc.json("GET", "/v1/folders?limit=20&offset=0", { token })).body;
    const byId = Object.fromEntries(list.data.map((f: any) => [f.id, f]));
    expect(byId[a.id]).toMatchObject({ parent_id: parent.id, depth: 1, is_pinned: true });
    expect(byId[b.id]).toMatchObject({ parent_id: parent.id, depth: 1, is_pinned: true });
    expect(list.pagination).toMatchObject({ total: 3, has_more: false });

    const del = await svc.json("DELETE", "/v1/folders", { token, body: { folder_ids: [a.id, b.id, "not-mine"] } });
    expect(del.body.deleted).toBe(2);
    expect((await svc.json("GET", "/v1/folders", { token })).body.data.map((f: any) => f.id)).toEqual([parent.id]);
  });
});
