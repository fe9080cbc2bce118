/**
 * Writes a large library for one user straight into the service's SQLite file: one feed per entry
 * of `sizes`, each with that many articles, newest first and interleaved across the feeds one
 * minute apart. Far quicker than discovery for hundreds of thousands of items; the service must
 * have created the file (its migrations) before.
 */
import Database from "better-sqlite3";
import { bodySearchText } from "../src/db/full-text.js";

export interface FillOptions {
  /** A paragraph of text per item, for benchmarks that open items in the reader. */
  withContent?: boolean;
}

/** Answers the subscription ids, in the order of `sizes`. */
export function fillLibrary(path: string, userId: string, sizes: number[], options: FillOptions = {}): string[] {
  const db = new Database(path);
  db.pragma("journal_mode = WAL");
  const now = Date.now();
  const feed = db.prepare("insert into feeds (id, url, title, source_type, created_at, error_count, history_capped) values (?, ?, ?, 'web', ?, 0, 0)");
  const sub = db.prepare("insert into subscriptions (id, user_id, feed_id, created_at, is_pinned, is_active, notify_on_new) values (?, ?, ?, ?, 0, 1, 0)");
  const item = db.prepare("insert into items (id, feed_id, guid, item_type, title, published_at, created_at, summary, content, search_text) values (?, ?, ?, 'article', ?, ?, ?, ?, ?, ?)");
  const ui = db.prepare("insert into user_items (user_id, item_id, feed_id, item_type, published_at, is_read, is_saved, prefers_full_content) values (?, ?, ?, 'article', ?, ?, 0, 0)");
  const subscriptions: string[] = [];
  db.transaction(() => {
    sizes.forEach((size, f) => {
      const fid = crypto.randomUUID();
      const sid = crypto.randomUUID();
      subscriptions.push(sid);
      const created = new Date(now).toISOString();
      feed.run(fid, `https://bench.example.test/${f}.xml`, `Feed ${f}`, created);
      sub.run(sid, userId, fid, created);
      for (let i = 0; i < size; i++) {
        const id = crypto.randomUUID();
        const at = new Date(now - (i * sizes.length + f) * 60_000).toISOString();
        const title = `Item ${i} of feed ${f}`;
        const content = options.withContent ? `<p>The text of ${title.toLowerCase()}, as its feed delivered it.</p>` : null;
        item.run(id, fid, `${f}-${i}`, title, at, created, "A short summary of the item.", content, bodySearchText(content));
        ui.run(userId, id, fid, at, i % 3 === 0 ? 1 : 0);
      }
    });
  })();
  db.exec("analyze");
  db.close();
  return subscriptions;
}
