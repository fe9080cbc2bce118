// What each list route asks the service for, which empty state it shows,
// and how its "mark all" request is scoped.

import type { Query } from "@/lib/api/query";
import type { INBOX_TYPES } from "@/lib/inbox-types";
import { hasActiveFilter, type FilterState } from "./filter";

export type ReadState = "all" | "unread" | "read";
export type InboxType = (typeof INBOX_TYPES)[number];

export type ListRoute =
  | { kind: "inbox"; sourceType?: InboxType }
  | { kind: "search" }
  | { kind: "feed" | "folder" | "tag"; id: string; readState: ReadState }
  | { kind: "saved"; readState: ReadState };

export type EmptyType = "all" | "unread" | "read" | "saved" | "saved-unread" | "saved-read" | "search" | InboxType;

const ID_KEYS = { feed: "subscription_ids", folder: "folder_ids", tag: "tag_ids" } as const;

/**
 * The route's own query, without item type and paging; null for the search
 * route, which has none and uses the filter state instead. `socialFeed` says
 * the feed is on a social platform, whose items come with their content.
 */
export function baseQuery(route: ListRoute, socialFeed = false): Query | null {
  switch (route.kind) {
    case "inbox":
      if (!route.sourceType) return {};
      return route.sourceType === "social"
        ? { source_types: ["social"], include_content: true }
        : { source_types: [route.sourceType] };
    case "search":
      return null;
    case "saved":
      return { is_saved: "true", ...readStateQuery(route.readState) };
    case "feed":
    case "folder":
    case "tag": {
      const query: Query = { [ID_KEYS[route.kind]]: [route.id], ...readStateQuery(route.readState) };
      if (route.kind === "feed" && socialFeed) query.include_content = true;
      return query;
    }
  }
}

function readStateQuery(readState: ReadState): Query {
  return readState === "all" ? {} : { is_read: readState };
}

/** The query of the search route: only what the filter state holds. */
export function filterQuery(filter: FilterState): Query {
  const q = filter.q.trim();
  const query: Query = {};
  if (q) {
    query.q = q;
    if (filter.include_global) query.include_global = true;
    if (filter.include_body) query.include_body = true;
  }
  if (filter.is_read !== "all") query.is_read = filter.is_read;
  if (filter.is_saved !== "all") query.is_saved = filter.is_saved;
  const ids = (options: { value: string }[]) => (options.length > 0 ? options.map((o) => o.value) : undefined);
  query.folder_ids = ids(filter.folderOptions);
  query.subscription_ids = ids(filter.subscriptionOptions);
  query.tag_ids = ids(filter.tagOptions);
  if (filter.from_date) query.from_date = filter.from_date;
  if (filter.to_date) query.to_date = filter.to_date;
  return dropEmpty(query);
}

function dropEmpty(query: Query): Query {
  return Object.fromEntries(Object.entries(query).filter(([, value]) => value !== undefined && value !== null));
}

export interface LayoutFacts {
  /** The feed's website is on a social platform. */
  socialFeed: boolean;
  layout: "magazine" | "list" | "grid";
  socialView: boolean;
}

/** The full list query without paging: base (or filter) plus the item type and content wish. */
export function listQuery(route: ListRoute, filter: FilterState, facts: LayoutFacts): Query {
  const query: Query = { ...(baseQuery(route, facts.socialFeed) ?? filterQuery(filter)), item_type: "article" };
  if (facts.layout === "grid" && facts.socialView) query.include_content = true;
  return query;
}

/** The empty state a route shows when its list has nothing. */
export function emptyType(route: ListRoute): EmptyType {
  switch (route.kind) {
    case "inbox":
      return route.sourceType ?? "all";
    case "search":
      return "search";
    case "saved":
      return route.readState === "all" ? "saved" : `saved-${route.readState}`;
    default:
      return route.readState;
  }
}

/** The `surface` an article opened from this list is marked with. */
export function surfaceOf(route: ListRoute): "inbox" | "saved" | "search" | "list" {
  if (route.kind === "search") return "search";
  if (route.kind === "inbox") return "inbox";
  if (route.kind === "saved") return "saved";
  return "list";
}

/**
 * "Mark all as read" is not offered on read views, "as unread" not on unread
 * views. The search route has no read state in its address: its read tab is
 * the filter's.
 */
export function markAllOffered(route: ListRoute, filter: FilterState, isRead: boolean): boolean {
  const readState = route.kind === "search" ? filter.is_read : "readState" in route ? route.readState : "all";
  return isRead ? readState !== "read" : readState !== "unread";
}

/**
 * The body of the PUT that marks everything in a list read or unread: the
 * active filter's fields when there is one, otherwise the route's scope.
 */
export function markAllBody(route: ListRoute, filter: FilterState, isRead: boolean): Record<string, unknown> {
  const body: Record<string, unknown> = { is_read: isRead, item_type: "article" };
  if (route.kind === "search" && hasActiveFilter(filter)) {
    const query = filterQuery(filter);
    if (filter.is_read !== "all") body.is_read_filter = filter.is_read;
    for (const key of ["is_saved", "q", "from_date", "to_date", "folder_ids", "subscription_ids", "tag_ids"] as const) {
      if (query[key] !== undefined) body[key] = query[key];
    }
    return body;
  }
  switch (route.kind) {
    case "saved":
      body.is_saved = "true";
      break;
    case "feed":
    case "folder":
    case "tag":
      body[ID_KEYS[route.kind]] = [route.id];
      break;
    case "inbox":
      if (route.sourceType) body.source_types = [route.sourceType];
      break;
  }
  return body;
}
