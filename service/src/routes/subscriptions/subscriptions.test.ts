import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { seedFeed, quickUser, startTestService, type TestService } from "../../test/harness.js";
import { unsubscribedNoun } from "./subscriptions.handlers.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.dispose();
});

describe("subscriptions", () => {
  it("patches one, edits many, and unsubscribes with the items gone from lists", async () => {
    const u = await quickUser(svc);
    const folder = (await svc.json("POST", "/v1/folders", { token: u.token, body: { name: "F" } })).body;
    const a = await seedFeed(svc, u.userId, { title: "A", count: 2 });
    const b = await seedFeed(svc, u.userId, { title: "B", count: 2 });
    const pod = await seedFeed(svc, u.userId, { title: "P", count: 1, sourceType: "podcast", itemType: "episode" });

    const one = await svc.json("PATCH", `/v1/subscriptions/${a.subscription.id}`, {
      token: u.token,
      body: { title: "  Renamed  ", is_pinned: true, notify_on_new: true, folder_id: folder.id },
    });
    expect(one.body).toMatchObject({ title: "Renamed", is_pinned: true, notify_on_new: true, folder_id: folder.id, unread_count: 2 });
    for (const folder_id of ["nope", ""]) {
      expect((await svc.json("PATCH", `/v1/subscriptions/${a.subscription.id}`, { token: u.token, body: { folder_id } })).status).toBe(400);
    }
    expect((await svc.json("GET", `/v1/subscriptions/${a.subscription.id}`, { token: u.token })).body.folder_id).toBe(folder.id);
    expect((await svc.json("PATCH", `/v1/subscriptions/${pod.subscription.id}`, { token: u.token, body: { playback_speed: 1.5 } })).body.playback_speed).toBe(1.5);
    expect((await svc.json("PATCH", `/v1/subscriptions/${pod.subscription.id}`, { token: u.token, body: { playback_speed: 9 } })).status).toBe(400);
    expect((await svc.json("GET", `/v1/subscriptions/${pod.subscription.id}`, { token: u.token })).body.playback_speed).toBe(1.5);
    // "Use global default": the show's own speed is cleared.
    expect((await svc.json("PATCH", `/v1/subscriptions/${pod.subscription.id}`, { token: u.token, body: { playback_speed: null } })).body.playback_speed).toBeNull();

    const bulk = await svc.json("PATCH", "/v1/subscriptions", { token: u.token, body: { subscription_ids: [a.subscription.id, b.subscription.id], is_active: false } });
    expect(bulk.body.updated).toBe(2);

    const list = await svc.json("GET", "/v1/subscriptions?all=true&limit=1&offset=0&source_type=feed", { token: u.token });
    expect(list.body.pagination).toMatchObject({ total: 2, has_more: true });
    expect(list.body.data[0]).toMatchObject({ title: "B", is_active: false });
    const pods = await svc.json("GET", "/v1/subscriptions?source_type=podcast", { token: u.token });
    expect(pods.body.data.map((s: any) => s.title)).toEqual(["P"]);

    const del = await svc.json("DELETE", "/v1/subscriptions", { token: u.token, body: { subscription_ids: [a.subscription.id, pod.subscription.id] } });
    expect(del.body.message).toEqual(expect.any(String));
    const items = await svc.json("GET", "/v1/items?limit=100", { token: u.token });
    expect(new Set(items.body.data.map((i: any) => i.feeds[0].title))).toEqual(new Set(["B"]));
    // Counts follow the removal: only B's two unread items remain.
    expect(items.body.pagination.total).toBe(2);
    expect((await svc.json("GET", "/v1/sidebar", { token: u.token })).body.total_unread).toBe(2);
    expect((await svc.json("GET", `/v1/subscriptions/${a.subscription.id}`, { token: u.token })).status).toBe(404);
  });

  it("pages the feeds table and its search by title as people read it, each row with its own unread count", async () => {
    const u = await quickUser(svc);
    const seeded = [
      ["banana", 1],
      ["Apple", 2],
      ["Éclair", 3],
      ["cherry", 4],
      ["apple pie", 5],
    ] as const;
    const subs = [];
    for (const [title, count] of seeded) subs.push((await seedFeed(svc, u.userId, { title, count })).subscription);
    await seedFeed(svc, u.userId, { title: "Apple Radio", count: 1, sourceType: "podcast", itemType: "episode" });
    // A name the user gave wins over the feed's own, in the order and in the search.
    await svc.json("PATCH", `/v1/subscriptions/${subs[3].id}`, { token: u.token, body: { title: "Damson" } });

    const pages = async (path: string) => {
      const rows: [string, number][] = [];
      for (let offset = 0; ; offset += 2) {
        const res = (await svc.json("GET", `${path}&limit=2&offset=${offset}`, { token: u.token })).body;
        rows.push(...res.data.map((s: any) => [s.title, s.unread_count] as [string, number]));
        if (!res.pagination.has_more) return { rows, total: res.pagination.total };
      }
    };
    expect(await pages("/v1/subscriptions?all=true&source_type=feed")).toEqual({
      rows: [
        ["Apple", 2],
        ["apple pie", 5],
        ["banana", 1],
        ["Damson", 4],
        ["Éclair", 3],
      ],
      total: 5,
    });
    expect(await pages("/v1/search/feeds?q=APPLE")).toEqual({
      rows: [
        ["Apple", 2],
        ["apple pie", 5],
        ["Apple Radio", 1],
      ],
      total: 3,
    });
    expect(await pages("/v1/search/feeds?q=damson&source_type=feed")).toEqual({ rows: [["Damson", 4]], total: 1 });
    expect(await pages("/v1/search/feeds?q=quince")).toEqual({ rows: [], total: 0 });
    const beyond = (await svc.json("GET", "/v1/subscriptions?all=true&source_type=feed&limit=2&offset=10", { token: u.token })).body;
    expect(beyond).toEqual({ data: [], pagination: { total: 5, limit: 2, offset: 10, has_more: false } });
  });

  it("creates a newsletter with its own address", async () => {
    const { token } = await quickUser(svc);
    const res = await svc.json("POST", "/v1/subscriptions/newsletters", { token, body: { title: "Morning Letter" } });
    expect(res.status).toBe(201);
    expect(res.body).toMatchObject({ title: "Morning Letter", source_type: "newsletter", newsletter_address: expect.stringMatching(/^morning-letter-[0-9a-f]+@/) });
    const check = await svc.json("GET", "/v1/subscriptions/check", { token });
    expect(check.body).toEqual({ feed: true, podcast: false });
  });
});

describe("bulk changes", () => {
  it("touch only the caller's own subscriptions, whatever ids are sent", async () => {
    const owner = await quickUser(svc);
    const stranger = await quickUser(svc);
    const mine = await seedFeed(svc, owner.userId, { title: "Mine", count: 1 });
    const theirs = await seedFeed(svc, stranger.userId, { title: "Theirs", count: 1 });
    const ids = [mine.subscription.id, theirs.subscription.id];

    const patched = await svc.json("PATCH", "/v1/subscriptions", { token: stranger.token, body: { subscription_ids: ids, is_pinned: true } });
    expect(patched.body.updated).toBe(1);
    const deleted = await svc.json("DELETE", "/v1/subscriptions", { token: stranger.token, body: { subscription_ids: ids } });
    expect(deleted.body).toMatchObject({ deleted: 1, message: "Unsubscribed from 1 feed" });

    const kept = await svc.json("GET", `/v1/subscriptions/${mine.subscription.id}`, { token: owner.token });
    expect(kept.body).toMatchObject({ title: "Mine", is_pinned: false });
  });

  it("refuses a move to a folder that is not the caller's, changing nothing", async () => {
    const owner = await quickUser(svc);
    const stranger = await quickUser(svc);
    const folder = (await svc.json("POST", "/v1/folders", { token: owner.token, body: { name: "Private" } })).body;
    const feed = await seedFeed(svc, stranger.userId, { title: "Theirs", count: 1 });
    const moved = await svc.json("PATCH", "/v1/subscriptions", {
      token: stranger.token,
      body: { subscription_ids: [feed.subscription.id], folder_id: folder.id },
    });
    expect(moved.status).toBe(400);
    expect((await svc.json("GET", `/v1/subscriptions/${feed.subscription.id}`, { token: stranger.token })).body.folder_id).toBeNull();
  });

  it("names what a bulk unsubscribe removed", async () => {
    const { token } = await quickUser(svc);
    const letters = await Promise.all(
      ["One", "Two"].map(async (title) => (await svc.json("POST", "/v1/subscriptions/newsletters", { token, body: { title } })).body.id),
    );
    const res = await svc.json("DELETE", "/v1/subscriptions", { token, body: { subscription_ids: letters } });
    expect(res.body.message).toBe("Unsubscribed from 2 newsletters");
  });

  it.each([
    [["web", "social"], 2, "feeds"],
    [["podcast"], 1, "podcast"],
    [["newsletter", "podcast"], 2, "subscriptions"],
    [[], 0, "feeds"],
  ])("unsubscribedNoun(%j, %i) is %j", (types, count, noun) => {
    expect(unsubscribedNoun(types, count)).toBe(noun);
  });
});

describe("newsletter delivery", () => {
  it("puts an issue sent to the address into the newsletter and counts it unread", async () => {
    const { token } = await quickUser(svc);
    const letter = (await svc.json("POST", "/v1/subscriptions/newsletters", { token, body: { title: "Evening Post" } })).body;
    const sent = await svc.json("POST", "/dev/newsletters/deliver", {
      body: { to: letter.newsletter_address, subject: "Issue 1", html: "<p>Hello <b>readers</b></p>" },
    });
    expect(sent.status).toBe(201);
    const item = await svc.json("GET", `/v1/items/${sent.body.item_id}`, { token });
    expect(item.body).toMatchObject({ title: "Issue 1", content: "<p>Hello <b>readers</b></p>", summary: "Hello readers", feeds: [{ id: letter.id, source_type: "newsletter" }] });
    const unknown = await svc.json("POST", "/dev/newsletters/deliver", { body: { to: "nobody@example.test", subject: "x", html: "" } });
    expect(unknown.status).toBe(404);
  });
});
