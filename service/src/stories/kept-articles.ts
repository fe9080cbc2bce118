import type { DB } from "../db/database.js";
import { oneOf, selectWide } from "../db/dialect.js";
import { type ItemRow, SHOWN_ITEM_COLUMNS } from "../db/schema.js";

/**
 * Story articles kept between story lists: the columns their records show, with the revision they
 * were read at, and each reader's record of them written out as JSON. A reader's list is built
 * again after every change the reader makes (a read marking, a tag), which leaves the articles
 * themselves as they were; reading a few hundred articles' columns again, and building and writing
 * out their records, was most of such a rebuild. Kept columns are used while the article's revision
 * (raised with every change of these columns) is the one they were read at; a kept record while
 * everything else it was made of (the reader's side, its feed, its tags) is as it was.
 */

/** What a story's item records are made of: what a record shows, but the bodies, which a story never shows. */
const SHOWN_COLUMNS = ["i.id", "i.feed_id", ...SHOWN_ITEM_COLUMNS.map((c) => `i.${c}`)];

export type ShownItem = Pick<ItemRow, "id" | "feed_id" | (typeof SHOWN_ITEM_COLUMNS)[number]>;

/** A story article as the reader's list names it: which one, at which revision. */
export interface WantedItem {
  item_id: string;
  item_revision: number;
}

/** Characters of an article's kept columns, the measure of what keeping it costs. */
function charsOf(item: ShownItem): number {
  let n = 0;
  for (const v of Object.values(item)) if (typeof v === "string") n += v.length;
  return n;
}

/** An article as one list read it; its records are made of these columns. */
export interface KeptArticle {
  readonly item: ShownItem;
}

interface Kept extends KeptArticle {
  revision: number;
  item: ShownItem;
  /** By reader: the record, and what it was made of besides the columns. */
  records: Map<string, { madeOf: string; json: string }>;
  chars: number;
}

/**
 * Kept story articles, the least recently used forgotten first once either bound is reached: at
 * most `maxItems` articles and `maxChars` characters of their columns and records (two bytes each
 * at most), whichever comes first.
 */
export class KeptArticles {
  private readonly kept = new Map<string, Kept>();
  private chars = 0;

  constructor(
    private readonly maxItems = 10_000,
    private readonly maxChars = 8_000_000,
  ) {}

  /**
   * The wanted articles, by id: kept ones at their revision, the others read now (an article
   * deleted meanwhile is left out). An article read now may be at a later revision than the one
   * wanted, if it changed since; it is kept at the revision read with its columns.
   */
  async read(db: DB, wanted: WantedItem[]): Promise<Map<string, KeptArticle>> {
    const found = new Map<string, Kept>();
    const missing: string[] = [];
    for (const w of wanted) {
      const entry = this.kept.get(w.item_id);
      if (entry && entry.revision === w.item_revision) {
        // The most recently used goes last, the oldest first.
        this.kept.delete(w.item_id);
        this.kept.set(w.item_id, entry);
        found.set(w.item_id, entry);
      } else missing.push(w.item_id);
    }
    if (missing.length === 0) return found;
    const rows = await selectWide<ShownItem & { item_revision: number }>(
      db,
      db.selectFrom("items as i").innerJoin("story_items as si", "si.item_id", "i.id").where(oneOf(db, "i.id", missing)),
      [...SHOWN_COLUMNS, "si.item_revision"],
    );
    for (const { item_revision, ...item } of rows) found.set(item.id, this.keep(item, Number(item_revision)));
    return found;
  }

  /**
   * The reader's record of an article as `read` answered it, as JSON: the kept one if it was made
   * of `madeOf` (everything besides the article's columns: the reader's side, the feed, the tags);
   * otherwise `write` makes it, and it is kept with those columns while they are the ones kept (a
   * list reading the article at another revision meanwhile has replaced them).
   */
  record(article: KeptArticle, userId: string, madeOf: string, write: () => string): string {
    const entry = article as Kept;
    const known = entry.records.get(userId);
    if (known && known.madeOf === madeOf) return known.json;
    const json = write();
    if (this.kept.get(entry.item.id) === entry) {
      const chars = madeOf.length + json.length - (known ? known.madeOf.length + known.json.length : 0);
      entry.records.set(userId, { madeOf, json });
      entry.chars += chars;
      this.chars += chars;
      this.forgetOldest();
    }
    return json;
  }

  /** How many articles are kept, and their characters. */
  get size() {
    return { items: this.kept.size, chars: this.chars };
  }

  private keep(item: ShownItem, revision: number): Kept {
    const before = this.kept.get(item.id);
    if (before) {
      this.kept.delete(item.id);
      this.chars -= before.chars;
    }
    const entry: Kept = { revision, item, records: new Map(), chars: charsOf(item) };
    // An article larger than all that may be kept is answered, not kept.
    if (entry.chars > this.maxChars) return entry;
    this.kept.set(item.id, entry);
    this.chars += entry.chars;
    this.forgetOldest();
    return entry;
  }

  private forgetOldest() {
    while (this.kept.size > this.maxItems || this.chars > this.maxChars) {
      const [oldest, entry] = this.kept.entries().next().value as [string, { chars: number }];
      this.kept.delete(oldest);
      this.chars -= entry.chars;
    }
  }
}

/** One store of kept articles per database. */
const stores = new WeakMap<object, KeptArticles>();

export function keptArticles(db: DB): KeptArticles {
  let store = stores.get(db);
  if (!store) stores.set(db, (store = new KeptArticles()));
  return store;
}
