// The tree's arrow keys over the flattened rows: Up and Down move, Right
// opens a folder and then enters it, Left closes a folder or goes to the
// row's parent, Home and End go to the first and last row. Enter is the
// focused link's or button's own.

import type { TreeRow } from "./tree";

export type TreeKeyMove = { focus: number } | { toggle: number } | null;

/** The folder row that holds row `index`, or -1 at the top level. */
export function parentRow(rows: readonly TreeRow[], index: number): number {
  const depth = rows[index].depth;
  for (let i = index - 1; i >= 0; i--) {
    if (rows[i].kind === "folder" && rows[i].depth < depth) return i;
  }
  return -1;
}

export function treeKeyMove(rows: readonly TreeRow[], index: number, key: string): TreeKeyMove {
  const row = rows[index];
  if (!row) return null;
  switch (key) {
    case "ArrowDown":
      return index < rows.length - 1 ? { focus: index + 1 } : null;
    case "ArrowUp":
      return index > 0 ? { focus: index - 1 } : null;
    case "Home":
      return { focus: 0 };
    case "End":
      return { focus: rows.length - 1 };
    case "ArrowRight":
      if (row.kind !== "folder") return null;
      if (!row.expanded) return { toggle: index };
      return rows[index + 1]?.depth > row.depth ? { focus: index + 1 } : null;
    case "ArrowLeft": {
      if (row.kind === "folder" && row.expanded) return { toggle: index };
      const parent = parentRow(rows, index);
      return parent >= 0 ? { focus: parent } : null;
    }
    default:
      return null;
  }
}
