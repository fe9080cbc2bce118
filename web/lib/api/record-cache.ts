// Optimistic edits of cached record lists (subscriptions, folders, search
// answers), matched by the records' ids. Lists come as arrays or as
// `{data: [...]}` pages; single records by themselves.

import type { Undo } from "../optimistic";
import { keyPath, patchCache, refetchCache, type CacheAccess } from "./cache-patch";

type Identified = { id: string };

function isRecord(value: unknown): value is Identified {
  return typeof value === "object" && value !== null && typeof (value as Identified).id === "string";
}

export function mapRecords<T extends Identified>(
  data: unknown,
  ids: ReadonlySet<string>,
  change: (record: T) => T,
): unknown {
  if (Array.isArray(data)) {
    let changed = false;
    const next = data.map((entry) => {
      if (!isRecord(entry) || !ids.has(entry.id)) return entry;
      changed = true;
      return change(entry as T);
    });
    return changed ? next : data;
  }
  if (typeof data === "object" && data !== null && Array.isArray((data as { data?: unknown }).data)) {
    const page = data as { data: unknown[] };
    const records = mapRecords(page.data, ids, change);
    return records === page.data ? data : { ...page, data: records };
  }
  if (isRecord(data) && ids.has(data.id)) return change(data as T);
  return data;
}

const underPaths = (paths: string[]) => (key: string) => {
  const path = keyPath(key);
  return paths.some((p) => path === p || path.startsWith(`${p}/`));
};

export const SUBSCRIPTION_PATHS = ["/subscriptions", "/search/feeds"];
export const FOLDER_PATHS = ["/folders", "/search/folders"];

/** Changes the records with these ids in every cached answer under the paths; returns the undo. */
export function patchRecords<T extends Identified>(
  paths: string[],
  ids: Iterable<string>,
  change: (record: T) => T,
  access?: CacheAccess,
): Undo {
  const set = new Set(ids);
  return patchCache(underPaths(paths), (data: unknown) => mapRecords(data, set, change), access);
}

/** Asks the service again for every cached answer under the paths. */
export function refetchPaths(paths: string[]): void {
  refetchCache(underPaths(paths));
}
