import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestService, type TestService } from "../test/harness.js";
import { KeptArticles, type KeptArticle } from "./kept-articles.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.dispose();
});

let stored = 0;
/** Story articles of one feed, each in a story of its own, titled as given. */
async function storyArticles(titles: string[]) {
  const n = ++stored;
  const at = new Date().toISOString();
  const feedId = `columns-feed-${n}`;
  await svc.db.insertInto("feeds").values({ id: feedId, url: `https://columns-${n}.example.test/feed`, title: "Columns", source_type: "web", error_count: 0, history_capped: 0, created_at: at } as never).execute();
  const ids = titles.map((_, k) => `columns-${n}-${k}`);
  await svc.db.insertInto("items").values(titles.map((title, k) => ({ id: ids[k], feed_id: feedId, guid: ids[k], item_type: "article", title, published_at: at, explicit: 0, created_at: at })) as never).execute();
  await svc.db.insertInto("stories").values(ids.map((key) => ({ key, first_published_at: at, latest_published_at: at, feed_id: feedId, terms: "{}", created_at: at }))).execute();
  await svc.db.insertInto("story_items").values(ids.map((id) => ({ item_id: id, story_key: id }))).execute();
  return ids;
}

const revisionOf = async (id: string) =>
  Number((await svc.db.selectFrom("story_items").select("item_revision").where("item_id", "=", id).executeTakeFirstOrThrow()).item_revision);
const wanted = async (ids: string[]) => Promise.all(ids.map(async (item_id) => ({ item_id, item_revision: await revisionOf(item_id) })));
const titles = (found: Map<string, KeptArticle>, ids: string[]) => ids.map((id) => found.get(id)?.item.title);

describe("kept columns of story articles", () => {
  it("serves an article's columns while its revision is the one they were read at, and reads them again once it is not", async () => {
    const [id] = await storyArticles(["Ferry strike called off"]);
    const columns = new KeptArticles();
    const first = await wanted([id]);
    expect(titles(await columns.read(svc.db, first), [id])).toEqual(["Ferry strike called off"]);

    // A change of a column no record shows leaves the revision, and the kept columns, as they were.
    await svc.db.updateTable("items").set({ content: "<p>Body</p>" }).where("id", "=", id).execute();
    expect(await wanted([id])).toEqual(first);
    await svc.db.updateTable("items").set({ title: "Ferry strike goes ahead" }).where("id", "=", id).execute();
    const second = await wanted([id]);
    expect(second[0].item_revision).toBeGreaterThan(first[0].item_revision);
    // Asked at the old revision (as a list read before the change would), the kept columns answer.
    expect(titles(await columns.read(svc.db, first), [id])).toEqual(["Ferry strike called off"]);
    expect(titles(await columns.read(svc.db, second), [id])).toEqual(["Ferry strike goes ahead"]);
  });

  it("keeps a reader's record with the columns it was written from, while what else it was made of is the same", async () => {
    const [id] = await storyArticles(["Bridge toll scrapped"]);
    const kept = new KeptArticles();
    const before = (await kept.read(svc.db, await wanted([id]))).get(id) as KeptArticle;
    const write = (json: string) => () => json;
    expect(kept.record(before, "reader-a", "unread", write("first"))).toBe("first");
    expect(kept.record(before, "reader-a", "unread", write("again"))).toBe("first");
    expect(kept.record(before, "reader-b", "unread", write("b's own"))).toBe("b's own");
    expect(kept.record(before, "reader-a", "read", write("read"))).toBe("read");

    // A list reading the article at a later revision replaces the kept columns; a list still
    // writing from the earlier ones (they were read before) does not leave its record with them.
    await svc.db.updateTable("items").set({ title: "Bridge toll stays" }).where("id", "=", id).execute();
    const after = (await kept.read(svc.db, await wanted([id]))).get(id) as KeptArticle;
    expect(after.item.title).toBe("Bridge toll stays");
    expect(kept.record(before, "reader-a", "unread", write("from the old columns"))).toBe("from the old columns");
    expect(kept.record(after, "reader-a", "unread", write("from the new columns"))).toBe("from the new columns");
    expect(kept.record(after, "reader-a", "unread", write("again"))).toBe("from the new columns");
  });

  it("leaves out an article deleted since it was named", async () => {
    const ids = await storyArticles(["Dam inspection finds cracks", "Orchard harvest starts early"]);
    const asked = await wanted(ids);
    await svc.db.deleteFrom("items").where("id", "=", ids[0]).execute();
    expect(titles(await new KeptArticles().read(svc.db, asked), ids)).toEqual([undefined, "Orchard harvest starts early"]);
  });

  it.each([
    ["articles", { maxItems: 2, maxChars: 1_000_000 }, { items: 2 }],
    ["characters", { maxItems: 100, maxChars: 200 }, { items: 2 }],
    ["characters, an article longer than all of them not kept at all", { maxItems: 100, maxChars: 20 }, { items: 0 }],
  ])("keeps at most its bound of %s, forgetting the least recently used first", async (_, bound, kept) => {
    const ids = await storyArticles(["Tram line extension opens", "Glacier retreat measured again", "Lighthouse keeper retires"]);
    const columns = new KeptArticles(bound.maxItems, bound.maxChars);
    const asked = await wanted(ids);
    // Every article is answered, whatever is kept.
    expect(titles(await columns.read(svc.db, asked), ids)).toEqual(["Tram line extension opens", "Glacier retreat measured again", "Lighthouse keeper retires"]);
    expect(columns.size.items).toBe(kept.items);
    expect(columns.size.chars).toBeLessThanOrEqual(bound.maxChars);
    if (kept.items === 0) return;
    // The first article was the least recently used: it is gone and read again; the last is kept
    // and still answered as kept after its title changed (asked at the revision it was read at).
    await svc.db.updateTable("items").set({ title: "Changed" }).where("id", "in", [ids[0], ids[2]]).execute();
    expect(titles(await columns.read(svc.db, [asked[0], asked[2]]), [ids[0], ids[2]])).toEqual(["Changed", "Lighthouse keeper retires"]);
  });
});
