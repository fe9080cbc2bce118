// Optimistic edits of the shared response cache: change every cached answer
// whose key matches, and hand back the undo that puts the old answers back.
// Keys are request paths with their query; paged lists are stored under
// "$inf$" keys holding an array of pages.

import { mutate as globalMutate } from "swr";
import { cache as globalCache } from "swr/_internal";
import type { Undo } from "../optimistic";

export interface CacheLike {
  keys(): IterableIterator<string>;
  get(key: string): { data?: unknown } | undefined;
}

type Mutate = (key: string, data: unknown, options: { revalidate: false }) => unknown;

export interface CacheAccess {
  cache: CacheLike;
  mutate: Mutate;
}

const defaultAccess: CacheAccess = {
  cache: globalCache as unknown as CacheLike,
  mutate: (key, data, options) => globalMutate(key, data, options),
};

/**
 * Rewrites the data of every cached key that `match` accepts. `update` gets
 * the key and the data and returns the new data (the same object for "no
 * change"). Returns the undo.
 */
export function patchCache<T = unknown>(
  match: (key: string) => boolean,
  update: (data: T, key: string) => T,
  access: CacheAccess = defaultAccess,
): Undo {
  const previous: [string, unknown][] = [];
  for (const key of Array.from(access.cache.keys())) {
    if (!match(key)) continue;
    const data = access.cache.get(key)?.data;
    if (data === undefined) continue;
    const next = update(data as T, key);
    if (next === data) continue;
    previous.push([key, data]);
    void access.mutate(key, next, { revalidate: false });
  }
  return () => {
    for (const [key, data] of previous) void access.mutate(key, data, { revalidate: false });
  };
}

/** The path of a cache key without its query or the paged-list prefix. */
export function keyPath(key: string): string {
  const bare = key.startsWith("$inf$") ? key.slice("$inf$".length) : key;
  return bare.split("?")[0];
}

/** Refetches every cached key that `match` accepts. */
export function refetchCache(match: (key: string) => boolean, cache: CacheLike = defaultAccess.cache): void {
  for (const key of Array.from(cache.keys())) {
    if (match(key)) void globalMutate(key);
  }
}
