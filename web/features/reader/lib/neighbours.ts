// Where "Previous" and "Next" lead within the list the article came from.

export interface Neighbours {
  index: number;
  previousId: string | null;
  nextId: string | null;
  hasPrevious: boolean;
  /** True also at the last loaded item while the list has more pages. */
  hasNext: boolean;
  /** Moving next must load a page first. */
  needsPage: boolean;
}

export function neighbours(ids: readonly string[], id: string, hasMore: boolean): Neighbours {
  const index = ids.indexOf(id);
  if (index === -1)
    return { index, previousId: null, nextId: null, hasPrevious: false, hasNext: false, needsPage: false };
  const last = index === ids.length - 1;
  return {
    index,
    previousId: index > 0 ? ids[index - 1] : null,
    nextId: last ? null : ids[index + 1],
    hasPrevious: index > 0,
    hasNext: !last || hasMore,
    needsPage: last && hasMore,
  };
}
