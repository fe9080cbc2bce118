// The sidebar's changes to the service. Each shows at once in the store and
// the cached lists, and is taken back when the service refuses it. Either
// way the sidebar is reloaded afterwards: a reload that was already under
// way when the change was sent would otherwise leave the old numbers.

import { api } from "@/lib/api/client";
import type { Folder, Subscription } from "@/lib/api/records";
import { dropCachedItems, itemInSubscriptions, itemOnlyIn, updateCachedItems } from "@/lib/api/item-cache";
import { FOLDER_PATHS, SUBSCRIPTION_PATHS, dropRecords, patchRecords, refetchPaths } from "@/lib/api/record-cache";
import { errorText, runOptimistic, type Undo } from "@/lib/optimistic";
import { isPodcast, snapshotSubscriptions, useSubscriptionStore } from "@/lib/stores/subscriptions";
import { folderSubtree, subscriptionsInFolder } from "../lib/scope";

export interface ActionContext {
  reloadSidebar(): void;
}

export type Target = { kind: "feed"; feed: Subscription } | { kind: "folder"; folder: Folder };

export function feedKind(feed: Pick<Subscription, "source_type">): "Podcast" | "Newsletter" | "Feed" {
  if (feed.source_type === "podcast") return "Podcast";
  if (feed.source_type === "newsletter") return "Newsletter";
  return "Feed";
}

const store = () => useSubscriptionStore.getState();

/** The subscriptions a target covers, from the store as it is now. */
function covered(target: Target): Subscription[] {
  if (target.kind === "feed") return [store().subscriptions[target.feed.id] ?? target.feed];
  return subscriptionsInFolder(store().folders, store().subscriptions, target.folder.id);
}

const scopeOf = (target: Target) =>
  target.kind === "feed" ? { subscription_ids: [target.feed.id] } : { folder_ids: [target.folder.id] };

const playedWords = (target: Target) => target.kind === "feed" && isPodcast(target.feed);

export function markAllRead(target: Target, ctx: ActionContext) {
  const played = playedWords(target);
  const ids = covered(target).map((s) => s.id);
  return runOptimistic({
    apply: (): Undo[] => {
      const undos = [snapshotSubscriptions()];
      store().resetUnreadCounts(ids);
      const set = new Set(ids);
      undos.push(
        updateCachedItems(
          (item) => !item.is_read && itemInSubscriptions(item, set),
          (item) => ({ ...item, is_read: true }),
        ),
      );
      undos.push(patchRecords<Subscription>(SUBSCRIPTION_PATHS, ids, (s) => ({ ...s, unread_count: 0 })));
      if (target.kind === "folder") {
        const folders = folderSubtree(store().folders, target.folder.id);
        undos.push(patchRecords<Folder>(FOLDER_PATHS, folders, (f) => ({ ...f, unread_count: 0 })));
      }
      return undos;
    },
    send: () => api.put("/items", { is_read: true, ...scopeOf(target) }),
    success: played ? "All episodes marked as played" : "All articles marked as read",
    failure: played ? "Failed to mark all as played" : "Failed to mark all as read",
    onSuccess: () => ctx.reloadSidebar(),
    onFailure: () => ctx.reloadSidebar(),
  });
}

export function markAllUnread(target: Target, ctx: ActionContext) {
  const played = playedWords(target);
  const set = new Set(covered(target).map((s) => s.id));
  return runOptimistic({
    apply: () =>
      updateCachedItems(
        (item) => item.is_read && itemInSubscriptions(item, set),
        (item) => ({ ...item, is_read: false }),
      ),
    send: () => api.put("/items", { is_read: false, ...scopeOf(target) }),
    success: played ? "All episodes marked as unplayed" : "All articles marked as unread",
    failure: played ? "Failed to mark all as unplayed" : "Failed to mark all as unread",
    onSuccess: () => {
      refetchPaths([...SUBSCRIPTION_PATHS, ...FOLDER_PATHS]);
      ctx.reloadSidebar();
    },
    onFailure: () => ctx.reloadSidebar(),
  });
}

/** Changes one subscription's fields in store and caches, then PATCHes them. */
function patchFeed(
  feed: Subscription,
  changes: Partial<Subscription>,
  texts: { success?: string; failure: string },
  ctx: ActionContext,
) {
  return runOptimistic({
    apply: () => {
      const undo = snapshotSubscriptions();
      store().updateSubscription(feed.id, changes);
      return [undo, patchRecords<Subscription>(SUBSCRIPTION_PATHS, [feed.id], (s) => ({ ...s, ...changes }))];
    },
    send: () => api.patch<Subscription>(`/subscriptions/${encodeURIComponent(feed.id)}`, changes),
    success: texts.success,
    failure: texts.failure,
    onSuccess: () => ctx.reloadSidebar(),
    onFailure: () => ctx.reloadSidebar(),
  });
}

function patchFolder(folder: Folder, changes: Partial<Folder>, failure: string, ctx: ActionContext, success?: string) {
  return runOptimistic({
    apply: () => {
      const undo = snapshotSubscriptions();
      store().updateFolder(folder.id, changes);
      return [undo, patchRecords<Folder>(FOLDER_PATHS, [folder.id], (f) => ({ ...f, ...changes }))];
    },
    send: () => api.patch<Folder>(`/folders/${encodeURIComponent(folder.id)}`, changes),
    success,
    failure,
    onSuccess: () => ctx.reloadSidebar(),
    onFailure: () => ctx.reloadSidebar(),
  });
}

export function toggleMute(feed: Subscription, ctx: ActionContext) {
  const muting = feed.is_active !== false;
  const kind = feedKind(feed);
  return patchFeed(
    feed,
    { is_active: !muting },
    {
      success: `${kind} ${muting ? "muted" : "unmuted"}`,
      failure: `Failed to update ${kind.toLowerCase()} status`,
    },
    ctx,
  );
}

export function toggleAlerts(feed: Subscription, ctx: ActionContext) {
  const enabling = !feed.notify_on_new;
  return patchFeed(
    feed,
    { notify_on_new: enabling },
    { success: enabling ? "Alerts enabled" : "Alerts disabled", failure: "Failed to update alerts" },
    ctx,
  );
}

export function togglePin(target: Target, ctx: ActionContext) {
  const failure = "Failed to update pin status";
  if (target.kind === "feed") return patchFeed(target.feed, { is_pinned: !target.feed.is_pinned }, { failure }, ctx);
  return patchFolder(target.folder, { is_pinned: !target.folder.is_pinned }, failure, ctx);
}

export function setFolderFeedsActive(folder: Folder, active: boolean, ctx: ActionContext) {
  const ids = subscriptionsInFolder(store().folders, store().subscriptions, folder.id).map((s) => s.id);
  return runOptimistic({
    apply: () => {
      const undo = snapshotSubscriptions();
      store().batchUpdateSubscriptions(ids, { is_active: active });
      return [undo, patchRecords<Subscription>(SUBSCRIPTION_PATHS, ids, (s) => ({ ...s, is_active: active }))];
    },
    send: () =>
      api.put<{ message?: string }>(`/folders/${encodeURIComponent(folder.id)}/subscriptions`, { is_active: active }),
    success: (answer) => answer?.message,
    failure: "Failed to update feeds",
    onSuccess: () => ctx.reloadSidebar(),
    onFailure: () => ctx.reloadSidebar(),
  });
}

export function rename(target: Target, name: string, ctx: ActionContext) {
  if (target.kind === "feed") {
    return patchFeed(target.feed, { title: name }, { success: "Renamed", failure: "Failed to rename" }, ctx);
  }
  return patchFolder(target.folder, { name }, "Failed to rename", ctx, "Renamed");
}

export function moveTo(target: Target, folderId: string | null, ctx: ActionContext) {
  if (target.kind === "feed") {
    return patchFeed(target.feed, { folder_id: folderId }, { success: "Moved", failure: "Failed to move" }, ctx);
  }
  const parent = folderId ? store().folders[folderId] : undefined;
  const depth = parent ? (parent.depth ?? 0) + 1 : 0;
  return patchFolder(target.folder, { parent_id: folderId, depth }, "Failed to move", ctx, "Moved");
}

export function removeTarget(target: Target, ctx: ActionContext) {
  if (target.kind === "feed") {
    const kind = feedKind(target.feed);
    const gone = new Set([target.feed.id]);
    return runOptimistic({
      // The feed leaves the tree, the cached subscription lists and every
      // loaded list at once (an item another subscription also holds stays).
      apply: () => {
        const undo = snapshotSubscriptions();
        store().removeSubscription(target.feed.id);
        return [undo, dropRecords(SUBSCRIPTION_PATHS, gone), dropCachedItems((item) => itemOnlyIn(item, gone))];
      },
      send: () => api.delete(`/subscriptions/${encodeURIComponent(target.feed.id)}`),
      success: `Unsubscribed from ${target.feed.title || kind.toLowerCase()}`,
      failure: errorText("Failed to unsubscribe"),
      onSuccess: () => {
        refetchPaths(SUBSCRIPTION_PATHS);
        ctx.reloadSidebar();
      },
      onFailure: () => ctx.reloadSidebar(),
    });
  }
  return runOptimistic({
    apply: () => {
      const undo = snapshotSubscriptions();
      store().removeFolderCascade(target.folder.id);
      return undo;
    },
    send: () => api.delete(`/folders/${encodeURIComponent(target.folder.id)}`),
    success: "Folder deleted",
    failure: errorText("Failed to delete folder"),
    onSuccess: () => {
      refetchPaths([...SUBSCRIPTION_PATHS, ...FOLDER_PATHS]);
      ctx.reloadSidebar();
    },
    onFailure: () => ctx.reloadSidebar(),
  });
}

export async function createFolder(name: string, parentId: string | null, ctx: ActionContext) {
  return runOptimistic({
    send: () => api.post<Folder>("/folders", { name, parent_id: parentId }),
    success: "Folder created",
    failure: errorText("Failed to create folder"),
    onSuccess: (folder) => {
      if (folder?.id) store().addFolder(folder);
      refetchPaths(FOLDER_PATHS);
      ctx.reloadSidebar();
    },
  });
}
