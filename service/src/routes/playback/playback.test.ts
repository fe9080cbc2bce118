import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { seedFeed, quickUser, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.dispose();
});

describe("playback", () => {
  it("keeps an ordered queue and refuses duplicates, partial reorders and foreign items", async () => {
    const u = await quickUser(svc);
    const { items } = await seedFeed(svc, u.userId, { title: "Show", count: 3, sourceType: "podcast", itemType: "episode" });
    const [e0, e1, e2] = items.map((i) => i.id);
    for (const id of [e0, e1, e2]) expect((await svc.json("POST", "/v1/playback-queue", { token: u.token, body: { item_id: id } })).status).toBe(200);
    expect((await svc.json("POST", "/v1/playback-queue", { token: u.token, body: { item_id: e0 } })).status).toBe(409);
    const stranger = await quickUser(svc);
    expect((await svc.json("POST", "/v1/playback-queue", { token: stranger.token, body: { item_id: e0 } })).status).toBe(404);
    const { items: posts } = await seedFeed(svc, u.userId, { title: "Clips", count: 2 });
    await svc.db.updateTable("items").set({ platform_metadata: JSON.stringify({ youtube: { video_id: "x" } }) }).where("id", "=", posts[0].id).execute();
    const { items: silent } = await seedFeed(svc, u.userId, { title: "Silent show", count: 1, sourceType: "podcast", itemType: "episode" });
    await svc.db.updateTable("items").set({ audio_url: null }).where("id", "=", silent[0].id).execute();
    for (const id of [posts[0].id, silent[0].id]) {
      expect((await svc.json("POST", "/v1/playback-queue", { token: u.token, body: { item_id: id } })).body.message).toBe("This item has no audio to play");
    }

    const order = async () => (await svc.json("GET", "/v1/playback-queue", { token: u.token })).body.data.map((e: any) => e.item_id);
    expect(await order()).toEqual([e0, e1, e2]);
    expect((await svc.json("PATCH", "/v1/playback-queue", { token: u.token, body: { item_ids: [e2, e0] } })).status).toBe(400);
    await svc.json("PATCH", "/v1/playback-queue", { token: u.token, body: { item_ids: [e2, e0, e1] } });
    expect(await order()).toEqual([e2, e0, e1]);

    const entry = (await svc.json("GET", "/v1/playback-queue", { token: u.token })).body.data[0];
    expect(entry).toMatchObject({ item_id: e2, item_type: "episode", subscription_title: "Show", duration_seconds: 600, audio_url: expect.stringContaining(".mp3") });

    await svc.json("POST", `/v1/playback-queue/${e2}/play`, { token: u.token });
    await svc.json("DELETE", `/v1/playback-queue/${e1}`, { token: u.token });
    expect(await order()).toEqual([e0]);
    await svc.json("DELETE", "/v1/playback-queue", { token: u.token });
    expect(await order()).toEqual([]);
  });

  it("records progress, lists in-progress episodes by recent play, and counts the end as played", async () => {
    const u = await quickUser(svc);
    const { items } = await seedFeed(svc, u.userId, { title: "Talks", count: 3, sourceType: "podcast", itemType: "episode" });
    const post = (id: string, body: unknown) => svc.json("POST", `/v1/items/${id}/playback-progress`, { token: u.token, body });
    const first = await post(items[2].id, { position_seconds: 120.4, duration_seconds: 600, client_timestamp: new Date().toISOString() });
    expect(first.body.playback_position).toBe(120);
    await new Promise((r) => setTimeout(r, 5));
    await post(items[0].id, { position_seconds: 30 });

    const progress = await svc.json("GET", "/v1/items?item_type=episode&in_progress=true&order_by=recently_played&limit=5", { token: u.token });
    expect(progress.body.data.map((i: any) => [i.id, i.playback_position])).toEqual([
      [items[0].id, 30],
      [items[2].id, 120],
    ]);

    const done = await post(items[0].id, { position_seconds: 598, duration_seconds: 600 });
    expect(done.body).toMatchObject({ is_read: true, playback_position: 0 });
    const after = await svc.json("GET", "/v1/items?item_type=episode&in_progress=true&order_by=recently_played", { token: u.token });
    expect(after.body.data.map((i: any) => i.id)).toEqual([items[2].id]);
    // Marked played by hand: no longer something to continue.
    await svc.json("PATCH", `/v1/items/${items[2].id}`, { token: u.token, body: { is_read: true } });
    expect((await svc.json("GET", "/v1/items?item_type=episode&in_progress=true", { token: u.token })).body.data).toEqual([]);
    expect((await svc.json("POST", `/v1/items/${items[0].id}/playback-progress`, { token: u.token, body: { position_seconds: -1 } })).status).toBe(400);
  });

  it("continues narrated articles that were opened (read) but not listened to the end", async () => {
    const u = await quickUser(svc);
    const { items } = await seedFeed(svc, u.userId, { title: "Essays", count: 2 });
    const [a0, a1] = items.map((i) => i.id);
    for (const id of [a0, a1]) await svc.json("GET", `/v1/items/${id}`, { token: u.token });
    await svc.json("POST", `/v1/items/${a0}/playback-progress`, { token: u.token, body: { position_seconds: 40, duration_seconds: 300 } });
    await new Promise((r) => setTimeout(r, 5));
    // Played while its narration was still being made: the player knew no length, the service does now.
    await svc.db
      .insertInto("narrations")
      .values({ item_id: a1, target: "", surface: "content", file: "00000000-0000-4000-8000-000000000001.opus", status: "ready", error: null, duration_seconds: 300, truncated: 0, created_at: new Date().toISOString() })
      .execute();
    const end = await svc.json("POST", `/v1/items/${a1}/playback-progress`, { token: u.token, body: { position_seconds: 299 } });
    expect(end.body).toMatchObject({ playback_position: 0, duration_seconds: 300 });
    const list = await svc.json("GET", "/v1/items?item_type=article&in_progress=true&order_by=recently_played&limit=5", { token: u.token });
    expect(list.body.data.map((i: any) => [i.id, i.is_read, i.playback_position])).toEqual([[a0, true, 40]]);
  });

  it("orders by recent play and by saving time, paging without repeats", async () => {
    const u = await quickUser(svc);
    const { items } = await seedFeed(svc, u.userId, { title: "Pages", count: 5, sourceType: "podcast", itemType: "episode" });
    const ids = items.map((i) => i.id);
    // Played and saved in an order unlike publication order.
    for (const id of [ids[3], ids[0], ids[4], ids[1]]) {
      await svc.json("POST", `/v1/items/${id}/playback-progress`, { token: u.token, body: { position_seconds: 10 } });
      await svc.json("PATCH", `/v1/items/${id}`, { token: u.token, body: { is_saved: true } });
      await new Promise((r) => setTimeout(r, 5));
    }
    const expected = [ids[1], ids[4], ids[0], ids[3]];
    for (const order of ["recently_played", "saved"]) {
      const seen: string[] = [];
      let cursor: string | undefined;
      do {
        const page = await svc.json("GET", `/v1/items?item_type=episode&order_by=${order}&limit=3${cursor ? `&cursor=${cursor}` : ""}`, { token: u.token });
        seen.push(...page.body.data.map((i: any) => i.id));
        cursor = page.body.pagination.next_cursor ?? undefined;
      } while (cursor);
      expect(seen, order).toEqual(expected);
    }
  });
});
