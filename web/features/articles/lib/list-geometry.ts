// The geometry of the lists shown in this page's life: the list's box and the sizes its rows were
// measured at. A list shown again lays its rows out where they were, in its first render, instead
// of at estimated heights that measuring then corrects with a second render and layout.

import type { Rect, VirtualItem } from "@tanstack/react-virtual";

/** Lists whose row sizes are kept; the least recently shown goes first. */
export const KEPT_LISTS = 8;

export class ListGeometry {
  private rows = new Map<string, VirtualItem[]>();
  private box: Rect = { width: 0, height: 0 };

  constructor(private readonly keep = KEPT_LISTS) {}

  /** The row sizes measured for `list`, none when it was not shown (or has been let go). */
  rowsOf(list: string): VirtualItem[] {
    return this.rows.get(list) ?? [];
  }

  /** Keeps what `list`'s rows measured, as the most recently shown list. */
  keepRows(list: string, rows: VirtualItem[]): void {
    this.rows.delete(list);
    if (rows.length === 0) return;
    this.rows.set(list, rows);
    for (const oldest of this.rows.keys()) {
      if (this.rows.size <= this.keep) break;
      this.rows.delete(oldest);
    }
  }

  /** The last box a list had: every list screen shares the same place. */
  get lastBox(): Rect {
    return this.box;
  }

  set lastBox(box: Rect) {
    this.box = { width: box.width, height: box.height };
  }
}

export const listGeometry = new ListGeometry();
