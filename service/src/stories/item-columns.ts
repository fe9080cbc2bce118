import type { DB } from "../db/database.js";
import { selectWide } from "../db/dialect.js";
import type { ItemRow } from "../db/schema.js";

/**
 * The columns of story articles that their records show, kept between story lists with the
 * revision they were read at. A reader's list is built again after every change the reader makes
 * (a read marking, a tag), which leaves the articles themselves as they were; reading a few hundred
 * articles' columns again was most of such a rebuild. Kept columns are used while the article's
 * revision (raised with every change of these columns) is the one they were read at.
 */

/** What a story's item records are made of: what a record shows, but the bodies, which a story never shows. */
const SHOWN_COLUMNS = [
  "i.id", "i.feed_id", "i.item_type", "i.title", "i.canonical_url", "i.author", "i.published_at", "i.summary",
  "i.media_url", "i.audio_url", "i.media_mime", "i.artwork_url", "i.duration_seconds", "i.language", "i.episode_number",
  "i.explicit", "i.platform_metadata", "i.ai_summary",
] as const;

export type ShownItem = Pick<
  ItemRow,
  | "id" | "feed_id" | "item_type" | "title" | "canonical_url" | "author" | "published_at" | "summary" | "media_url" | "audio_url"
  | "media_mime" | "artwork_url" | "duration_seconds" | "language" | "episode_number" | "explicit" | "platform_metadata" | "ai_summary"
>;

/** A story article as the reader's list names it: which one, at which revision. */
export interface WantedItem {
  item_id: string;
  item_revision: number;
}

/** Articles read per statement, so that none carries too many parameters. */
const READ_BATCH = 500;

/** Characters of an article's kept columns, the measure of what keeping it costs. */
function charsOf(item: ShownItem): number {
  let n = 0;
  for (const v of Object.values(item)) if (typeof v === "string") n += v.length;
  return n;
}

/**
 * Kept columns of story articles, the least recently used forgotten first once either bound is
 * reached: at most `maxItems` articles and `maxChars` characters of their text (two bytes each at
 * most), whichever comes first.
 */
export class StoryItemColumns {
  private readonly kept = new Map<string, { revision: number; item: ShownItem; chars: number }>();
  private chars = 0;

  constructor(
    private readonly maxItems = 10_000,
    private readonly maxChars = 8_000_000,
  ) {}

  /**
   * The shown columns of the wanted articles, by id: kept ones at their revision, the others read
   * now (an article deleted meanwhile is left out). An article read now may be at a later revision
   * than the one wanted, if it changed since; it is kept at the revision read with its columns.
   */
  async read(db: DB, wanted: WantedItem[]): Promise<Map<string, ShownItem>> {
    const found = new Map<string, ShownItem>();
    const missing: string[] = [];
    for (const w of wanted) {
      const entry = this.kept.get(w.item_id);
      if (entry && entry.revision === w.item_revision) {
        // The most recently used goes last, the oldest first.
        this.kept.delete(w.item_id);
        this.kept.set(w.item_id, entry);
        found.set(w.item_id, entry.item);
      } else missing.push(w.item_id);
    }
    for (let i = 0; i < missing.length; i += READ_BATCH) {
      const rows = await selectWide<ShownItem & { item_revision: number }>(
        db,
        db
          .selectFrom("items as i")
          .innerJoin("story_items as si", "si.item_id", "i.id")
          .where("i.id", "in", missing.slice(i, i + READ_BATCH)),
        [...SHOWN_COLUMNS, "si.item_revision"],
      );
      for (const { item_revision, ...item } of rows) {
        found.set(item.id, item);
        this.keep(item, Number(item_revision));
      }
    }
    return found;
  }

  /** How many articles are kept, and their characters. */
  get size() {
    return { items: this.kept.size, chars: this.chars };
  }

  private keep(item: ShownItem, revision: number) {
    const before = this.kept.get(item.id);
    if (before) {
      this.kept.delete(item.id);
      this.chars -= before.chars;
    }
    const chars = charsOf(item);
    if (chars > this.maxChars) return;
    this.kept.set(item.id, { revision, item, chars });
    this.chars += chars;
    while (this.kept.size > this.maxItems || this.chars > this.maxChars) {
      const [oldest, entry] = this.kept.entries().next().value as [string, { chars: number }];
      this.kept.delete(oldest);
      this.chars -= entry.chars;
    }
  }
}

/** One store of kept columns per database. */
const stores = new WeakMap<object, StoryItemColumns>();

export function storyItemColumns(db: DB): StoryItemColumns {
  let store = stores.get(db);
  if (!store) stores.set(db, (store = new StoryItemColumns()));
  return store;
}
