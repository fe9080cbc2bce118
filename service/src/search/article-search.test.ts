import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type OpenedDatabase, openDatabase } from "../db/database.js";
import { migrateReadingTables } from "../db/migrations.js";
import { freshDatabase } from "../test/harness.js";
import { searchArticles } from "./article-search.js";

let dir: string;
let drop: () => Promise<void>;
let opened: OpenedDatabase;
beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), "tarvine-search-upgrade-"));
  const fresh = await freshDatabase(dir);
  drop = fresh.drop;
  opened = openDatabase(fresh.target);
});
afterAll(async () => {
  await opened?.close();
  await drop?.();
  rmSync(dir, { recursive: true, force: true });
});

describe("the search index on an existing database", () => {
  it("covers the items stored before it existed, their bodies as text", async () => {
    const { db } = opened;
    // Rows as the database held them before search existed; later columns do not exist yet.
    await migrateReadingTables(db, "0012_read_counts_per_statement");
    const at = "2026-01-01T00:00:00.000Z";
    await db.insertInto("feeds").values({ id: "f1", url: "https://old.example.test/feed", title: "Old", source_type: "web", error_count: 0, history_capped: 0, created_at: at }).execute();
    await db
      .insertInto("items")
      .values({ id: "i1", feed_id: "f1", guid: "g1", item_type: "article", title: "Lighthouse keepers remember", content: '<p class="storm">Logbook</p>', published_at: at, created_at: at } as never)
      .execute();
    await db.insertInto("user_items").values({ user_id: "u1", item_id: "i1", feed_id: "f1", item_type: "article", published_at: at, is_read: 0, is_saved: 0, prefers_full_content: 0 } as never).execute();

    await migrateReadingTables(db);
    const { hits } = await searchArticles(db, "u1", "lighthouse keeper", 10);
    expect(hits.map((h) => h.row.id)).toEqual(["i1"]);
    expect(hits[0].highlights.title).toEqual([[0, 10], [11, 18]]);
    // The body is indexed as its text, without the markup it was stored with.
    expect((await searchArticles(db, "u1", "logbook", 10)).hits.map((h) => h.row.id)).toEqual(["i1"]);
    expect((await searchArticles(db, "u1", "storm", 10)).hits).toEqual([]);
  });
});
