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
export const TAG_PATHS = ["/tags", "/search/tags"];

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

/** Removes the records from lists and pages (lowering a page's total); a single record stays. */
export function dropFromRecords(data: unknown, ids: ReadonlySet<string>): unknown {
  if (Array.isArray(data)) {
    const next = data.filter((entry) => !isRecord(entry) || !ids.has(entry.id));
    return next.length === data.length ? data : next;
  }
  if (typeof data === "object" && data !== null && Array.isArray((data as { data?: unknown }).data)) {
    const page = data as { data: unknown[]; pagination?: { total?: number } };
    const records = dropFromRecords(page.data, ids) as unknown[];
    if (records === page.data) return data;
    const removed = page.data.length - records.length;
    const pagination =
      page.pagination && typeof page.pagination.total === "number"
        ? { ...page.pagination, total: Math.max(0, page.pagination.total - removed) }
        : page.pagination;
    return { ...page, data: records, ...(pagination ? { pagination } : {}) };
  }
  return data;
}

/** Takes the records with these ids out of every cached answer under the paths; returns the undo. */
export function dropRecords(paths: string[], ids: Iterable<string>, access?: CacheAccess): Undo {
  const set = new Set(ids);
  return patchCache(underPaths(paths), (data: unknown) => dropFromRecords(data, set), access);
}

/** Asks the service again for every cached answer under the paths. */
export function refetchPaths(paths: string[]): void {
  refetchCache(underPaths(paths));
}
