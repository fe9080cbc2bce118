// The tags table's changes. Tags are not in the sidebar: only the cached tag
// lists (and the tags shown on cached items) change with them.

import { api } from "@/lib/api/client";
import type { Tag } from "@/lib/api/records";
import { keyPath, patchCache } from "@/lib/api/cache-patch";
import { updateCachedItems } from "@/lib/api/item-cache";
import { TAG_PATHS, dropRecords, patchRecords, refetchPaths } from "@/lib/api/record-cache";
import { errorText, runOptimistic } from "@/lib/optimistic";

export interface TagRow extends Tag {
  article_count?: number;
}

const path = (id: string) => `/tags/${encodeURIComponent(id)}`;

/** Whether a cache key is the first page of the plain tag list, where new tags go. */
export function isFirstTagPage(key: string): boolean {
  if (key.startsWith("$inf$") || keyPath(key) !== "/tags") return false;
  const offset = new URLSearchParams(key.split("?")[1] ?? "").get("offset");
  return !offset || offset === "0";
}

/** Puts a new tag at the top of a cached tag list or page. */
export function prependTag(data: unknown, tag: TagRow): unknown {
  if (Array.isArray(data)) return [tag, ...data];
  if (typeof data === "object" && data !== null && Array.isArray((data as { data?: unknown }).data)) {
    const page = data as { data: unknown[]; pagination?: { total?: number } };
    const total = page.pagination?.total;
    return {
      ...page,
      data: [tag, ...page.data],
      ...(page.pagination ? { pagination: { ...page.pagination, total: (total ?? page.data.length) + 1 } } : {}),
    };
  }
  return data;
}

export function createTag(name: string) {
  return runOptimistic<TagRow>({
    send: () => api.post<TagRow>("/tags", { name: name.trim() }),
    success: "Tag created",
    failure: errorText("Failed to create tag"),
    onSuccess: (tag) => {
      if (tag?.id) patchCache(isFirstTagPage, (data: unknown) => prependTag(data, { article_count: 0, ...tag }));
    },
  });
}

export function renameTag(tag: TagRow, name: string) {
  const trimmed = name.trim();
  return runOptimistic<TagRow>({
    apply: () => [
      patchRecords<TagRow>(TAG_PATHS, [tag.id], (t) => ({ ...t, name: trimmed })),
      updateCachedItems(
        (item) => item.tags?.some((t) => t.id === tag.id) ?? false,
        (item) => ({ ...item, tags: item.tags?.map((t) => (t.id === tag.id ? { ...t, name: trimmed } : t)) }),
      ),
    ],
    send: () => api.patch<TagRow>(path(tag.id), { name: trimmed }),
    success: "Tag updated",
    failure: errorText("Failed to update tag"),
  });
}

function applyDeletion(ids: string[]) {
  const gone = new Set(ids);
  return [
    dropRecords(TAG_PATHS, ids),
    updateCachedItems(
      (item) => item.tags?.some((t) => gone.has(t.id)) ?? false,
      (item) => ({ ...item, tags: item.tags?.filter((t) => !gone.has(t.id)) }),
    ),
  ];
}

export function deleteTag(tag: TagRow) {
  return runOptimistic({
    apply: () => applyDeletion([tag.id]),
    send: () => api.delete(path(tag.id)),
    success: "Tag deleted",
    failure: errorText("Failed to delete tag"),
    onSuccess: () => refetchPaths(["/tags"]),
  });
}

export function bulkDeleteTags(ids: string[]) {
  return runOptimistic<{ message?: string }>({
    apply: () => applyDeletion(ids),
    send: () => api.delete<{ message?: string }>("/tags", { tag_ids: ids }),
    success: (answer) => answer?.message || "Tags deleted",
    failure: errorText("Failed to delete tags"),
    onSuccess: () => refetchPaths(["/tags"]),
  });
}
