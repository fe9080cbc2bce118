// What the reader needs from the list an article was opened from. The list
// feature owns the store; the screen that puts the two together hands the
// reader this view of it.

import type { Item } from "@/lib/api/records";

export interface ReaderList {
  /** The ids of the loaded items, in order. */
  ids: readonly string[];
  /** The list has further pages. */
  hasMore: boolean;
  /** Loads the next page; resolves with the ids after it was added. */
  loadMore(): Promise<readonly string[]>;
  /** The list's own copy of an item, when it holds it. */
  item(id: string): Item | undefined;
  /** Changes the list's copy of an item (read and saved state, notes, tags). */
  changeItem(id: string, change: (item: Item) => Item): void;
}
