import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { quickUser, startTestService, type TestService } from "../test/harness.js";
import { storeItems, subscribe, upsertFeed } from "./library.js";
import { parseFeedText } from "./parse.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.dispose();
});

const URL = "https://shows.example.test/feed.xml";

const episode = (title: string, notes: string) => `<?xml version="1.0"?>
<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd" xmlns:dc="http://purl.org/dc/elements/1.1/"><channel><title>Show</title>
<item><guid isPermaLink="false">ep-1</guid><title>${title}</title><description>${notes}</description>
<author>host@example.test (The Host)</author><itunes:author>Guest Voice</itunes:author>
<category>Science</category><dc:subject>Space</dc:subject>
<enclosure url="https://cdn.example.test/ep1.mp3" type="audio/mpeg" length="123456"/>
<enclosure url="https://cdn.example.test/ep1.pdf" type="application/pdf" length="999"/>
<pubDate>Tue, 02 Jun 2026 10:00:00 GMT</pubDate></item></channel></rss>`;

async function storeFeed(xml: string) {
  const parsed = parseFeedText(xml, URL);
  const feed = await upsertFeed(svc.db, URL, parsed);
  return { feed, stored: await storeItems(svc.db, feed, parsed.items) };
}

describe("storing what an item carries", () => {
  it("serves every enclosure, the authors and the categories, and updates an edited item in place", async () => {
    const u = await quickUser(svc);
    const first = await storeFeed(episode("Episode one", "Notes"));
    await subscribe(svc.db, u.userId, first.feed, null);
    expect(first.stored).toHaveLength(1);

    const list = await svc.json("GET", "/v1/items?limit=10", { token: u.token });
    expect(list.status).toBe(200);
    expect(list.body.data).toHaveLength(1);
    expect(list.body.data[0]).toMatchObject({
      title: "Episode one",
      author: "The Host, Guest Voice",
      categories: ["Science", "Space"],
      enclosures: [
        { url: "https://cdn.example.test/ep1.mp3", type: "audio/mpeg", length: 123456 },
        { url: "https://cdn.example.test/ep1.pdf", type: "application/pdf", length: 999 },
      ],
    });
    const id = list.body.data[0].id;

    // The same item again, unchanged: nothing is written; then edited: the stored one changes.
    expect((await storeFeed(episode("Episode one", "Notes"))).stored).toHaveLength(0);
    expect((await storeFeed(episode("Episode one (corrected)", "Better notes"))).stored).toHaveLength(0);
    const detail = await svc.json("GET", `/v1/items/${id}`, { token: u.token });
    expect(detail.body).toMatchObject({ id, title: "Episode one (corrected)", summary: "Better notes", content: "Better notes" });
    const rows = await svc.db.selectFrom("items").select("id").where("feed_id", "=", first.feed.id).execute();
    expect(rows.map((r) => r.id)).toEqual([id]);
  });

  it("only fingerprints an item stored before fingerprints were kept", async () => {
    const url = "https://old.example.test/feed.xml";
    const xml = (title: string) => `<rss version="2.0"><channel><title>Old</title><item><guid>old-1</guid><title>${title}</title><category>Kept</category></item></channel></rss>`;
    const parsed = parseFeedText(xml("As stored"), url);
    const feed = await upsertFeed(svc.db, url, parsed);
    const [legacy] = await storeItems(svc.db, feed, parsed.items.map(({ content_hash: _, categories: __, ...rest }) => rest));
    expect(legacy.content_hash).toBeNull();

    // Whether it changed since it was stored cannot be told: it is left as it was, with a hash from now on.
    const edited = parseFeedText(xml("Edited"), url).items;
    await storeItems(svc.db, feed, edited);
    const row = await svc.db.selectFrom("items").select(["title", "categories", "content_hash"]).where("id", "=", legacy.id).executeTakeFirstOrThrow();
    expect(row).toEqual({ title: "As stored", categories: null, content_hash: edited[0].content_hash });
  });
});

describe("ids of what is stored", () => {
  it("sort in the order the items, feeds and subscriptions were written", async () => {
    const u = await quickUser(svc);
    const items = (n: number) => Array.from({ length: 20 }, (_, i) => `<item><guid>${n}-${i}</guid><title>Item ${i}</title></item>`).join("");
    const written: { feed: string; subscription: string; items: string[] }[] = [];
    for (const n of [1, 2, 3]) {
      const url = `https://ordered${n}.example.test/feed.xml`;
      const parsed = parseFeedText(`<rss version="2.0"><channel><title>Feed ${n}</title>${items(n)}</channel></rss>`, url);
      const feed = await upsertFeed(svc.db, url, parsed);
      const stored = await storeItems(svc.db, feed, parsed.items);
      const { subscription } = await subscribe(svc.db, u.userId, feed, null);
      written.push({ feed: feed.id, subscription: subscription.id, items: stored.map((s) => s.id) });
    }
    // Each index on these ids then grows at its end, rather than changing a random page per row.
    const sorted = (ids: string[]) => [...ids].sort();
    const allItems = written.flatMap((w) => w.items);
    expect(allItems).toHaveLength(60);
    expect(allItems).toEqual(sorted(allItems));
    expect(written.map((w) => w.feed)).toEqual(sorted(written.map((w) => w.feed)));
    expect(written.map((w) => w.subscription)).toEqual(sorted(written.map((w) => w.subscription)));
  });
});
