import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { seedFeed, quickUser, startTestService, type TestService } from "./test/harness.js";

let svc: TestService;
let token: string;
let itemId: string;
beforeAll(async () => {
  svc = await startTestService({ maxBodyBytes: 64 * 1024 });
  const u = await quickUser(svc);
  token = u.token;
  itemId = (await seedFeed(svc, u.userId, { title: "Input", count: 1 })).items[0].id;
});
afterAll(async () => {
  await svc?.dispose();
});

describe("health", () => {
  it("answers without a token", async () => {
    const res = await svc.json("GET", "/health");
    expect(res.status).toBe(200);
    expect(res.body.status).toBe("ok");
  });
});

describe("bad input is a 4xx with the error body, never a crash", () => {
  const cases: [string, string, string, unknown, number][] = [
    ["malformed JSON", "PATCH", "/v1/items", "{not json", 400],
    ["wrong type", "PATCH", "/v1/items", { action: "mark_read", item_ids: 5 }, 400],
    ["unknown action", "PATCH", "/v1/items", { action: "explode", item_ids: ["x"] }, 400],
    ["array instead of object", "PUT", "/v1/items", [1, 2], 400],
    ["missing required field", "PUT", "/v1/items", {}, 400],
    ["unknown item", "GET", "/v1/items/does-not-exist", undefined, 404],
    ["unknown subscription", "PATCH", "/v1/subscriptions/nope", { is_pinned: true }, 404],
    ["unknown folder", "GET", "/v1/folders/nope", undefined, 404],
    ["unknown tag", "DELETE", "/v1/tags/nope", undefined, 404],
    ["bad cursor", "GET", "/v1/items?cursor=%%%", undefined, 400],
    ["limit out of range", "GET", "/v1/items?limit=100000", undefined, 400],
    ["bad date", "GET", "/v1/items?from_date=yesterday-ish", undefined, 400],
    ["bad enum in query", "GET", "/v1/items?order_by=random", undefined, 400],
    ["unknown field on a strict patch", "PATCH", "/v1/items/ITEM", { is_read: true, owner: "me" }, 400],
    ["unknown route", "GET", "/v1/nothing-here", undefined, 404],
    ["oversized body", "PATCH", "/v1/items", { action: "mark_read", item_ids: ["x".repeat(70 * 1024)] }, 413],
  ];
  it.each(cases)("%s", async (_name, method, path, body, status) => {
    const res = await svc.json(method, path.replace("ITEM", itemId), { token, body });
    expect(res.status).toBe(status);
    expect(res.body).toMatchObject({ error: expect.any(String), message: expect.any(String), detail: expect.any(String) });
  });

  it("is still serving after all of the above", async () => {
    expect((await svc.json("GET", "/v1/sidebar", { token })).status).toBe(200);
  });
});
