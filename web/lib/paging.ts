// Page arithmetic shared by the paged tables; pages count from 1.

export function pageCount(total: number, pageSize: number): number {
  return Math.max(1, Math.ceil(Math.max(0, total) / pageSize));
}

/** The page to show: a page beyond the last one (after deletions) becomes the last one. */
export function clampPage(page: number, total: number | undefined, pageSize: number): number {
  if (total === undefined) return Math.max(1, page);
  return Math.min(Math.max(1, page), pageCount(total, pageSize));
}

/** The "Showing" line of a table's footer, for the `shown` rows of page `page`. */
export function showingText(page: number, pageSize: number, shown: number, total: number): string {
  if (total === 0 || shown === 0) return "Showing 0 of 0";
  const first = (page - 1) * pageSize + 1;
  return `Showing ${first}-${first + shown - 1} of ${total}`;
}
