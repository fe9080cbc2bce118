// The rules of the organization tables that need no screen: what each
// subscription table lists and says, which page a table shows after its
// rows changed, and which bulk entries a selection offers.

import type { Subscription } from "@/lib/api/records";
import type { Query } from "@/lib/api/query";

export type SubscriptionKind = "feeds" | "podcasts" | "newsletters";

export interface SubscriptionTable {
  kind: SubscriptionKind;
  sourceType: "feed" | "podcast" | "newsletter";
  pageSize: number;
  /** Capitalised noun of the texts ("Feed muted"); the lower-case form follows from it. */
  noun: string;
  searchPlaceholder: string;
  unreadLabel: string;
  empty: { title: string; description: string };
}

export const SUBSCRIPTION_TABLES: Record<SubscriptionKind, SubscriptionTable> = {
  feeds: {
    kind: "feeds",
    sourceType: "feed",
    pageSize: 15,
    noun: "Feed",
    searchPlaceholder: "Search feeds...",
    unreadLabel: "Unread",
    empty: {
      title: "Add your first feed",
      description: "Subscribe to your favorite sources to start reading articles.",
    },
  },
  podcasts: {
    kind: "podcasts",
    sourceType: "podcast",
    pageSize: 15,
    noun: "Podcast",
    searchPlaceholder: "Search podcasts...",
    unreadLabel: "Unplayed",
    empty: {
      title: "Add your first podcast",
      description: "Subscribe to podcasts to listen alongside your feeds.",
    },
  },
  newsletters: {
    kind: "newsletters",
    sourceType: "newsletter",
    pageSize: 15,
    noun: "Newsletter",
    searchPlaceholder: "Search newsletters...",
    unreadLabel: "Unread",
    empty: {
      title: "Add your first newsletter",
      description: "Subscribe to newsletters and have them delivered to your feed.",
    },
  },
};

/** Folders and tags page by twenty. */
export const FOLDER_PAGE_SIZE = 20;
export const TAG_PAGE_SIZE = 20;

/** How long typing must pause before a table searches. */
export const SEARCH_DELAY_MS = 200;

export const lowerNoun = (table: Pick<SubscriptionTable, "noun">) => table.noun.toLowerCase();

export interface TableEndpoints {
  list: { path: string; query?: Query };
  search: { path: string; query?: Query };
}

/** The request of one page of a table: the plain list, or the search endpoint once there is search text. */
export function pageRequest(
  endpoints: TableEndpoints,
  page: number,
  pageSize: number,
  search: string,
): { path: string; query: Query } {
  const offset = (Math.max(1, page) - 1) * pageSize;
  const q = search.trim();
  if (q) return { path: endpoints.search.path, query: { limit: pageSize, offset, q, ...endpoints.search.query } };
  return { path: endpoints.list.path, query: { ...endpoints.list.query, limit: pageSize, offset } };
}

/**
 * Where a subscription table's pages come from; with `failing`, only the feeds
 * whose last refresh failed. The service lists failing feeds first either way.
 */
export function subscriptionEndpoints(
  table: Pick<SubscriptionTable, "sourceType">,
  filter: { failing?: boolean } = {},
): TableEndpoints {
  const failing = filter.failing ? { failing: true } : {};
  return {
    list: { path: "/subscriptions", query: { all: true, source_type: table.sourceType, ...failing } },
    search: { path: "/search/feeds", query: { source_type: table.sourceType, ...failing } },
  };
}

/** Newsletters arrive by e-mail: nothing is fetched, so nothing can fail. */
export const canFail = (table: Pick<SubscriptionTable, "sourceType">) => table.sourceType !== "newsletter";

export type SubscriptionBulkAction =
  "move" | "mute" | "unmute" | "pin" | "unpin" | "alerts-on" | "alerts-off" | "unsubscribe";

/**
 * The bulk entries a selection offers: each only when it changes at least
 * one selected row. Moving and unsubscribing always change something.
 */
export function subscriptionBulkActions(
  selected: Pick<Subscription, "is_active" | "is_pinned" | "notify_on_new">[],
): SubscriptionBulkAction[] {
  if (selected.length === 0) return [];
  const some = (test: (s: (typeof selected)[number]) => boolean) => selected.some(test);
  const offered: SubscriptionBulkAction[] = ["move"];
  if (some((s) => s.is_active !== false)) offered.push("mute");
  if (some((s) => s.is_active === false)) offered.push("unmute");
  if (some((s) => !s.is_pinned)) offered.push("pin");
  if (some((s) => !!s.is_pinned)) offered.push("unpin");
  if (some((s) => !s.notify_on_new)) offered.push("alerts-on");
  if (some((s) => !!s.notify_on_new)) offered.push("alerts-off");
  offered.push("unsubscribe");
  return offered;
}

/** The field and value a bulk toggle sends. */
export const BULK_FIELDS: Record<
  Exclude<SubscriptionBulkAction, "move" | "unsubscribe">,
  Partial<Pick<Subscription, "is_active" | "is_pinned" | "notify_on_new">>
> = {
  mute: { is_active: false },
  unmute: { is_active: true },
  pin: { is_pinned: true },
  unpin: { is_pinned: false },
  "alerts-on": { notify_on_new: true },
  "alerts-off": { notify_on_new: false },
};

export type FolderBulkAction = "move" | "pin" | "unpin" | "delete";

export function folderBulkActions(selected: { is_pinned?: boolean }[]): FolderBulkAction[] {
  if (selected.length === 0) return [];
  const offered: FolderBulkAction[] = ["move"];
  if (selected.some((f) => !f.is_pinned)) offered.push("pin");
  if (selected.some((f) => !!f.is_pinned)) offered.push("unpin");
  offered.push("delete");
  return offered;
}

/** The name of a rename, or null when there is nothing to save. */
export function renamedTo(input: string, current: string): string | null {
  const trimmed = input.trim();
  return trimmed && trimmed !== current ? trimmed : null;
}
