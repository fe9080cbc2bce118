import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { deliverNewsletter } from "../feeds/newsletters.js";
import { newId, nowIso } from "../lib/validate.js";
import { quickUser, seedFeed, startTestService, type TestService } from "../test/harness.js";

// The whole reading API as a second signed-up user sees it: everything of the first user's, asked
// for by its id, is answered as if it did not exist, and nothing of theirs changes.

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.dispose();
});

type User = Awaited<ReturnType<typeof quickUser>>;

/** What the owner has: a private feed, a show, a newsletter with an issue, and their organisation of it. */
async function ownersLibrary(owner: User) {
  const as = (method: string, path: string, body?: unknown) => svc.json(method, path, { token: owner.token, body });
  const feed = await seedFeed(svc, owner.userId, { title: "Owner Ledger", count: 2 });
  const show = await seedFeed(svc, owner.userId, { title: "Owner Show", count: 1, sourceType: "podcast", itemType: "episode" });
  const letterSub = (await as("POST", "/v1/subscriptions/newsletters", { title: "Owner Letter" })).body;
  const issue = await deliverNewsletter(svc.db, svc.refresher, {
    to: letterSub.newsletter_address,
    subject: "Your sign-in code is 424242",
    html: "<p>Use 424242 or <a href='https://bank.example.test/magic?token=s3cret'>this link</a>.</p>",
  });
  const letterFeedId = (await svc.db.selectFrom("subscriptions").select("feed_id").where("id", "=", letterSub.id).executeTakeFirstOrThrow()).feed_id;

  const folder = (await as("POST", "/v1/folders", { name: "Owner folder" })).body;
  await as("PATCH", `/v1/subscriptions/${feed.subscription.id}`, { folder_id: folder.id });
  const tag = (await as("POST", "/v1/tags", { name: "owner-tag" })).body;
  const article = feed.items[0].id;
  await as("PATCH", `/v1/items/${article}`, { tag_ids: [tag.id], notes: "owner's note", is_saved: true });
  const saved = (await as("POST", "/v1/saved-searches", { name: "Owner search", query_data: { query: "ledger" } })).body;
  const episode = show.items[0].id;
  await as("POST", "/v1/playback-queue", { item_id: episode });
  await as("POST", `/v1/items/${episode}/playback-progress`, { position_seconds: 30 });

  // Stored directly: how a webhook comes to be is not what this checks.
  const hook = newId();
  const delivery = newId();
  await svc.db
    .insertInto("webhooks")
    .values({ id: hook, user_id: owner.userId, name: "Owner hook", url: "https://hooks.example.test/in", events: '["article.starred"]', secret: "whsec_owner", is_active: 1, disabled_reason: null, consecutive_failures: 0, created_at: nowIso(), updated_at: nowIso() })
    .execute();
  await svc.db
    .insertInto("webhook_deliveries")
    .values({ id: delivery, webhook_id: hook, event_id: newId(), event_type: "article.starred", payload: "{}", status: "failed", attempts: 1, retry_step: 0, next_attempt_at: null, response_status: 500, error: "down", created_at: nowIso(), updated_at: nowIso() })
    .execute();
  await svc.db.insertInto("integrations").values({ user_id: owner.userId, service: "instapaper", config: "sealed", needs_reconnect: 0, created_at: nowIso() }).execute();
  const job = newId();
  await svc.db
    .insertInto("opml_jobs")
    .values({ id: job, user_id: owner.userId, type: "import", filename: "owner.opml", status: "completed", total_feeds: 1, imported_feeds: 1, failed_feeds: 0, duplicate_feeds: 0, failed_feeds_log: "[]", subscription_ids: JSON.stringify([feed.subscription.id]), feeds: "[]", outcomes: "", error: null, created_at: nowIso(), completed_at: nowIso() })
    .execute();

  return { feed, show, letterSub, letterFeedId, issue, folder, tag, article, saved, episode, hook, delivery, job };
}

/** Every row that is the owner's, to compare before and after the other user's attempts. */
async function snapshot(userId: string) {
  const db = svc.db;
  const rows = await Promise.all([
    db.selectFrom("subscriptions").selectAll().where("user_id", "=", userId).orderBy("id").execute(),
    db.selectFrom("folders").selectAll().where("user_id", "=", userId).orderBy("id").execute(),
    db.selectFrom("tags").selectAll().where("user_id", "=", userId).orderBy("id").execute(),
    db.selectFrom("item_tags").selectAll().where("user_id", "=", userId).orderBy("item_id").execute(),
    db.selectFrom("user_items").selectAll().where("user_id", "=", userId).orderBy("item_id").execute(),
    db.selectFrom("saved_searches").selectAll().where("user_id", "=", userId).orderBy("id").execute(),
    db.selectFrom("playback_queue").selectAll().where("user_id", "=", userId).execute(),
    db.selectFrom("webhooks").selectAll().where("user_id", "=", userId).execute(),
    db.selectFrom("webhook_deliveries").innerJoin("webhooks", "webhooks.id", "webhook_deliveries.webhook_id").selectAll("webhook_deliveries").where("webhooks.user_id", "=", userId).execute(),
    db.selectFrom("opml_jobs").selectAll().where("user_id", "=", userId).execute(),
    db.selectFrom("integrations").selectAll().where("user_id", "=", userId).execute(),
    db.selectFrom("preferences").selectAll().where("user_id", "=", userId).execute(),
  ]);
  return JSON.stringify(rows);
}

describe("another user's things", () => {
  it("are not found by id on any route, and nothing of theirs changes", async () => {
    const owner = await quickUser(svc);
    // The other reader has confirmed their own identity, so the guarded routes answer by ownership.
    const other = await quickUser(svc, { confirmed: true });
    // The alert stream: what happens in the owner's library is told to the owner alone.
    const heard = { owner: [] as string[], other: [] as string[] };
    const stopOwner = svc.hub.subscribe(owner.userId, (e) => heard.owner.push(e.name));
    const stopOther = svc.hub.subscribe(other.userId, (e) => heard.other.push(`${e.name} ${JSON.stringify(e.payload)}`));
    const a = await ownersLibrary(owner);
    const own = await seedFeed(svc, other.userId, { title: "Other Own", count: 1 });
    const ownFolder = (await svc.json("POST", "/v1/folders", { token: other.token, body: { name: "Other folder" } })).body;
    const ownHook = newId();
    await svc.db
      .insertInto("webhooks")
      .values({ id: ownHook, user_id: other.userId, name: null, url: "https://hooks.example.test/other", events: '["article.starred"]', secret: "whsec_other", is_active: 1, disabled_reason: null, consecutive_failures: 0, created_at: nowIso(), updated_at: nowIso() })
      .execute();
    // A read-later link of their own, so that sending an item gets as far as looking the item up.
    await svc.db.insertInto("integrations").values({ user_id: other.userId, service: "readwise", config: "sealed", needs_reconnect: 0, created_at: nowIso() }).execute();
    const before = await snapshot(owner.userId);

    const items = [a.article, a.issue, a.episode];
    const perItem = items.flatMap((id) => [
      ["GET", `/v1/items/${id}`],
      ["GET", `/v1/items/${id}?mark_read=false`],
      ["PATCH", `/v1/items/${id}`, { is_read: true, is_saved: false, notes: "mine now" }],
      ["PATCH", `/v1/items/${id}`, { tag_ids: [] }],
      ["PATCH", `/v1/items/${id}`, { prefers_full_content: true }],
      ["POST", `/v1/items/${id}/translate`, { target_language: "es" }],
      ["GET", `/v1/items/${id}/translation?target=es`],
      ["POST", `/v1/items/${id}/tts`, {}],
      ["GET", `/v1/items/${id}/tts`],
      ["POST", `/v1/items/${id}/read-later?service=readwise`],
      ["GET", `/v1/items/${id}/similar`],
      ["POST", `/v1/items/${id}/similar/read`],
      ["POST", `/v1/items/${id}/playback-progress`, { position_seconds: 5 }],
      ["POST", "/v1/playback-queue", { item_id: id }],
      ["DELETE", `/v1/playback-queue/${id}`],
      ["POST", `/v1/playback-queue/${id}/play`],
      ["POST", `/v1/stories/${id}/read`],
    ]);
    const subs = [a.feed.subscription.id, a.show.subscription.id, a.letterSub.id];
    const perSubscription = subs.flatMap((id) => [
      ["GET", `/v1/subscriptions/${id}`],
      ["PATCH", `/v1/subscriptions/${id}`, { title: "Taken", is_active: false }],
      ["DELETE", `/v1/subscriptions/${id}`],
    ]);
    const notFound: [string, string, unknown?][] = [
      ...(perItem as [string, string, unknown?][]),
      ...(perSubscription as [string, string, unknown?][]),
      // Subscribing by the stored feed: a private feed and a newsletter are nobody else's to follow.
      ["POST", "/v1/catalog/subscribe", { outlet_feed_id: a.feed.feed.id }],
      ["POST", "/v1/catalog/subscribe", { outlet_feed_id: a.letterFeedId }],
      ["POST", "/v1/catalog/subscribe", { outlet_feed_id: a.show.feed.id }],
      ["GET", `/v1/folders/${a.folder.id}`],
      ["PATCH", `/v1/folders/${a.folder.id}`, { name: "Taken", is_pinned: true }],
      ["DELETE", `/v1/folders/${a.folder.id}`],
      ["PUT", `/v1/folders/${a.folder.id}/subscriptions`, { is_active: false }],
      ["GET", `/v1/tags/${a.tag.id}`],
      ["PATCH", `/v1/tags/${a.tag.id}`, { name: "taken" }],
      ["DELETE", `/v1/tags/${a.tag.id}`],
      ["GET", `/v1/saved-searches/${a.saved.id}`],
      ["PATCH", `/v1/saved-searches/${a.saved.id}`, { name: "Taken" }],
      ["DELETE", `/v1/saved-searches/${a.saved.id}`],
      ["GET", `/v1/webhooks/${a.hook}`],
      ["PATCH", `/v1/webhooks/${a.hook}`, { is_active: false }],
      ["DELETE", `/v1/webhooks/${a.hook}`],
      ["GET", `/v1/webhooks/${a.hook}/stats`],
      ["GET", `/v1/webhooks/${a.hook}/deliveries`],
      ["POST", `/v1/webhooks/${a.hook}/test`, {}],
      ["POST", `/v1/webhooks/${a.hook}/deliveries/${a.delivery}/resend`],
      ["POST", `/v1/webhooks/${ownHook}/deliveries/${a.delivery}/resend`],
      ["DELETE", "/v1/integrations/instapaper"],
      ["GET", `/v1/opml/status/${a.job}`],
      ["POST", `/v1/opml/${a.job}/rollback`],
    ];
    for (const [method, path, body] of notFound) {
      const res = await svc.json(method, path, { token: other.token, body });
      expect.soft(res.status, `${method} ${path}`).toBe(404);
      expect.soft(JSON.stringify(res.body ?? "")).not.toContain("424242");
    }

    // The owner's ids inside a body are refused like any id that is not the user's.
    const refused: [string, string, unknown][] = [
      ["PATCH", `/v1/subscriptions/${own.subscription.id}`, { folder_id: a.folder.id }],
      ["PATCH", "/v1/subscriptions", { subscription_ids: [own.subscription.id], folder_id: a.folder.id }],
      ["POST", "/v1/subscriptions/newsletters", { title: "In their folder", folder_id: a.folder.id }],
      ["POST", "/v1/folders", { name: "Inside theirs", parent_id: a.folder.id }],
      ["PATCH", `/v1/folders/${ownFolder.id}`, { parent_id: a.folder.id }],
      ["PATCH", "/v1/folders", { folder_ids: [ownFolder.id], parent_id: a.folder.id }],
      ["PATCH", `/v1/items/${own.items[0].id}`, { tag_ids: [a.tag.id] }],
      ["POST", "/v1/catalog/subscribe", { url: "https://feeds.example.test/x.xml", folder_id: a.folder.id }],
      ["POST", "/v1/discovery", { url: "https://feeds.example.test/x.xml", folder_id: a.folder.id }],
    ];
    for (const [method, path, body] of refused) {
      const res = await svc.json(method, path, { token: other.token, body });
      expect.soft(res.status, `${method} ${path} ${JSON.stringify(body)}`).toBeOneOf([400, 404]);
    }

    // Lists and bulk changes naming the owner's ids change nothing and show nothing of theirs.
    const none: [string, string, unknown, ((body: any) => unknown)?, unknown?][] = [
      ["PATCH", "/v1/items", { action: "mark_read", item_ids: items }, (b) => b.updated, 0],
      ["PATCH", "/v1/items", { action: "save", item_ids: items }, (b) => b.updated, 0],
      ["PUT", "/v1/items", { is_read: true, subscription_ids: subs }, (b) => b.updated, 0],
      ["PUT", "/v1/items", { is_read: true, folder_ids: [a.folder.id] }, (b) => b.updated, 0],
      ["PATCH", "/v1/subscriptions", { subscription_ids: subs, is_active: false }, (b) => b.updated, 0],
      ["DELETE", "/v1/subscriptions", { subscription_ids: subs }, (b) => b.deleted, 0],
      ["PATCH", "/v1/folders", { folder_ids: [a.folder.id], is_pinned: true }],
      ["PATCH", "/v1/folders", { folder_ids: [a.folder.id], parent_id: ownFolder.id }],
      ["PUT", "/v1/items", { is_read: true, tag_ids: [a.tag.id] }, (b) => b.updated, 0],
      ["POST", "/v1/saved-searches", { name: "Theirs", query_data: { subscription_ids: subs, folder_ids: [a.folder.id], tag_ids: [a.tag.id] } }],
      ["DELETE", "/v1/folders", { folder_ids: [a.folder.id] }, (b) => b.deleted, 0],
      ["DELETE", "/v1/tags", { tag_ids: [a.tag.id] }, (b) => b.deleted, 0],
      ["DELETE", "/v1/saved-searches", { search_ids: [a.saved.id] }, (b) => b.deleted, 0],
      ["GET", `/v1/items?subscription_ids=${subs.join(",")}`, undefined, (b) => b.data.length, 0],
      ["GET", `/v1/items?folder_ids=${a.folder.id}`, undefined, (b) => b.data.length, 0],
      ["GET", `/v1/items?tag_ids=${a.tag.id}`, undefined, (b) => b.data.length, 0],
      ["GET", "/v1/items?q=ledger&include_global=true", undefined, (b) => b.data.length, 0],
      ["GET", "/v1/items?q=code&include_global=true&include_body=true", undefined, (b) => b.data.length, 0],
      ["GET", "/v1/search?q=owner", undefined, (b) => b.data.length, 0],
      ["GET", "/v1/search/articles?q=ledger", undefined, (b) => b.data.length, 0],
      ["GET", "/v1/search/feeds?q=owner", undefined, (b) => b.data.length, 0],
      ["GET", "/v1/search/folders?q=owner", undefined, (b) => b.data.length, 0],
      ["GET", "/v1/search/tags?q=owner", undefined, (b) => b.data.length, 0],
      ["GET", "/v1/search/saved-searches?q=owner", undefined, (b) => b.data.length, 0],
      ["GET", "/v1/subscriptions", undefined, (b) => b.data.length, 1],
      ["GET", "/v1/folders", undefined, (b) => b.data.length, 1],
      ["GET", "/v1/tags", undefined, (b) => b.data.length, 0],
      ["GET", "/v1/saved-searches", undefined, (b) => b.data.length, 1],
      ["GET", "/v1/sidebar", undefined, (b) => b.subscriptions.length, 1],
      ["GET", "/v1/stories", undefined, (b) => b.data.flatMap((st: any) => JSON.stringify(st)).join().includes("Owner"), false],
      ["GET", "/v1/playback-queue", undefined, (b) => b.data.length, 0],
      ["GET", "/v1/webhooks", undefined, (b) => b.data.map((h: any) => h.id), [ownHook]],
      ["GET", "/v1/opml", undefined, (b) => b.data.length, 0],
      ["GET", "/v1/integrations", undefined, (b) => b.data.map((l: any) => l.service), ["readwise"]],
      ["GET", "/v1/stories/briefing", undefined, (b) => b.stories.length, 0],
      ["GET", "/v1/subscriptions/check", undefined, (b) => b, { feed: true, podcast: false }],
      ["GET", "/v1/user/preferences", undefined],
    ];
    for (const [method, path, body, pick, expected] of none) {
      const res = await svc.json(method, path, { token: other.token, body });
      if (res.status >= 300) expect.soft(res.status, `${method} ${path}`).toBeOneOf([400, 404]);
      else if (pick) expect.soft(pick(res.body), `${method} ${path}`).toEqual(expected);
      expect.soft(JSON.stringify(res.body ?? ""), `${method} ${path}`).not.toMatch(/424242|Owner /);
    }

    stopOwner();
    stopOther();
    expect(heard.owner).toEqual(expect.arrayContaining(["new_articles", "queue_updated"]));
    expect(heard.other).toEqual([]);
    expect(await snapshot(owner.userId)).toBe(before);
    // And the other user came away with none of the owner's items or feeds.
    const got = await svc.db.selectFrom("user_items").select("item_id").where("user_id", "=", other.userId).execute();
    expect(got.map((r) => r.item_id)).toEqual([own.items[0].id]);
  });
});
