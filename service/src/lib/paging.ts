/** One page of a list paged by offset, as every such list of the API answers it. */
export function offsetPage<T>(data: T[], total: number, limit: number, offset: number) {
  return { data, pagination: { total, limit, offset, has_more: offset + data.length < total } };
}

/** The page at `offset` of a list held whole in memory. */
export function pageOfList<T>(all: T[], limit: number, offset: number) {
  return offsetPage(all.slice(offset, offset + limit), all.length, limit, offset);
}
