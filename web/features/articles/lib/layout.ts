// Which layout a list uses and how it is measured.

export type ListLayout = "list" | "magazine" | "grid" | "social";

/** Social routes show posts when the social view is on, unless the user chose the grid. */
export function chooseLayout(
  preferred: "list" | "magazine" | "grid",
  socialRoute: boolean,
  socialView: boolean,
): ListLayout {
  if (socialRoute && socialView && preferred !== "grid") return "social";
  return preferred;
}

/** Rows before the end at which the next page is asked for. */
export function loadAheadRows(layout: ListLayout): number {
  return layout === "magazine" || layout === "grid" ? 4 : 6;
}

/** Columns of the grid at a list width. */
export function gridColumns(width: number): number {
  if (width >= 1000) return 3;
  if (width >= 600) return 2;
  return 1;
}

export const ESTIMATED_ROW_HEIGHT: Record<ListLayout, number> = { list: 72, magazine: 124, grid: 300, social: 240 };
