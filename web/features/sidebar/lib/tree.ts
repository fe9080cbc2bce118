// The sidebar's tree: folders with their subfolders and subscriptions,
// sorted, with unread totals that include every descendant. Podcast counts
// (unplayed episodes) never enter a total.

import type { Folder, Subscription } from "@/lib/api/records";
import { isPodcast } from "@/lib/stores/subscriptions";

export type FeedSortOrder = "recent_first" | "alphabetical";

/** Folders nest at most three levels: depth 0, 1 and 2. */
export const MAX_FOLDER_DEPTH = 2;

export interface TreeNode {
  /** Null for the "Uncategorized" group. */
  id: string | null;
  name: string;
  parent_id: string | null;
  depth: number;
  is_pinned: boolean;
  unread_count: number;
  feed_count: number;
  feeds: Subscription[];
  subfolders: TreeNode[];
  is_navigable: boolean;
}

export interface TreeOptions {
  sortOrder: FeedSortOrder;
  hideMuted: boolean;
}

export const UNCATEGORIZED = "Uncategorized";

const collator = new Intl.Collator(undefined, { sensitivity: "base", numeric: true });

const pinnedFirst = (a: { is_pinned?: boolean }, b: { is_pinned?: boolean }) =>
  Number(Boolean(b.is_pinned)) - Number(Boolean(a.is_pinned));

export function compareFolders(a: Pick<Folder, "name" | "is_pinned">, b: Pick<Folder, "name" | "is_pinned">) {
  return pinnedFirst(a, b) || collator.compare(a.name, b.name);
}

export function compareFeeds(order: FeedSortOrder) {
  return (a: Subscription, b: Subscription): number => {
    const pinned = pinnedFirst(a, b);
    if (pinned) return pinned;
    if (order === "recent_first") {
      const left = a.last_update || null;
      const right = b.last_update || null;
      if (left && !right) return -1;
      if (!left && right) return 1;
      // ISO timestamps sort as text; newer first.
      if (left && right && left !== right) return left < right ? 1 : -1;
    }
    return collator.compare(a.title ?? "", b.title ?? "");
  };
}

const countOf = (feed: Subscription) => (isPodcast(feed) ? 0 : Math.max(0, feed.unread_count || 0));

function groupBy<T>(values: T[], keyOf: (value: T) => string | null): Map<string | null, T[]> {
  const groups = new Map<string | null, T[]>();
  for (const value of values) {
    const key = keyOf(value);
    const group = groups.get(key);
    if (group) group.push(value);
    else groups.set(key, [value]);
  }
  return groups;
}

export function buildTree(
  folders: Folder[],
  subscriptions: Subscription[],
  { sortOrder, hideMuted }: TreeOptions,
): TreeNode[] {
  const shown = hideMuted ? subscriptions.filter((s) => s.is_active !== false) : subscriptions;
  const folderIds = new Set(folders.map((f) => f.id));
  const feedsByFolder = groupBy(shown, (s) => (s.folder_id && folderIds.has(s.folder_id) ? s.folder_id : null));
  // A parent that does not exist makes the folder a top-level one.
  const childrenOf = groupBy(folders, (f) => (f.parent_id && folderIds.has(f.parent_id) ? f.parent_id : null));
  const byFeed = compareFeeds(sortOrder);
  const visited = new Set<string>();

  // Totals include every descendant, also those too deep to be shown.
  const totals = new Map<string, number>();
  const totalOf = (id: string, seen: Set<string>): number => {
    const known = totals.get(id);
    if (known !== undefined) return known;
    if (seen.has(id)) return 0;
    seen.add(id);
    let total = (feedsByFolder.get(id) ?? []).reduce((sum, feed) => sum + countOf(feed), 0);
    for (const child of childrenOf.get(id) ?? []) total += totalOf(child.id, seen);
    totals.set(id, total);
    return total;
  };

  const nodeOf = (folder: Folder, depth: number): TreeNode => {
    visited.add(folder.id);
    const feeds = [...(feedsByFolder.get(folder.id) ?? [])].sort(byFeed);
    const children = depth < MAX_FOLDER_DEPTH ? (childrenOf.get(folder.id) ?? []) : [];
    return {
      id: folder.id,
      name: folder.name,
      parent_id: depth === 0 ? null : (folder.parent_id ?? null),
      depth,
      is_pinned: Boolean(folder.is_pinned),
      unread_count: totalOf(folder.id, new Set()),
      feed_count: feeds.length,
      feeds,
      subfolders: children
        .filter((child) => !visited.has(child.id))
        .sort(compareFolders)
        .map((child) => nodeOf(child, depth + 1)),
      is_navigable: feeds.some((feed) => !isPodcast(feed)),
    };
  };

  const nodes = [...(childrenOf.get(null) ?? [])].sort(compareFolders).map((folder) => nodeOf(folder, 0));

  const loose = [...(feedsByFolder.get(null) ?? [])].sort(byFeed);
  if (loose.length > 0) {
    nodes.push({
      id: null,
      name: UNCATEGORIZED,
      parent_id: null,
      depth: 0,
      is_pinned: false,
      unread_count: loose.reduce((sum, feed) => sum + countOf(feed), 0),
      feed_count: loose.length,
      feeds: loose,
      subfolders: [],
      is_navigable: false,
    });
  }
  return nodes;
}

export type TreeRow =
  | { kind: "folder"; key: string; node: TreeNode; depth: number; expanded: boolean }
  | { kind: "feed"; key: string; feed: Subscription; depth: number; folderKey: string };

/** The key of a folder row in the expansion set ("uncategorized" for the group). */
export const folderKey = (node: TreeNode) => node.id ?? "uncategorized";

/**
 * The rows to draw: each folder, and while it is expanded its subfolders'
 * rows, then its subscriptions one level deeper.
 */
export function flattenTree(nodes: TreeNode[], expanded: ReadonlySet<string>): TreeRow[] {
  const rows: TreeRow[] = [];
  const visit = (node: TreeNode) => {
    const key = folderKey(node);
    const open = expanded.has(key);
    rows.push({ kind: "folder", key: `folder:${key}`, node, depth: node.depth, expanded: open });
    if (!open || node.depth > MAX_FOLDER_DEPTH) return;
    node.subfolders.forEach(visit);
    for (const feed of node.feeds) {
      rows.push({ kind: "feed", key: `feed:${feed.id}`, feed, depth: node.depth + 1, folderKey: key });
    }
  };
  nodes.forEach(visit);
  return rows;
}
