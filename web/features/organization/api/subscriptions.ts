// The subscription tables' changes: each shows at once in the sidebar store
// and every cached subscription list, and is taken back (with a sidebar
// reload for the service's own numbers) when the service refuses it.

import { api } from "@/lib/api/client";
import type { Subscription } from "@/lib/api/records";
import { dropCachedItems, itemOnlyIn } from "@/lib/api/item-cache";
import { SUBSCRIPTION_PATHS, dropRecords, patchRecords, refetchPaths } from "@/lib/api/record-cache";
import { reloadSidebar } from "@/lib/api/sidebar";
import { errorText, runOptimistic, type Undo } from "@/lib/optimistic";
import { snapshotSubscriptions, useSubscriptionStore } from "@/lib/stores/subscriptions";
import { BULK_FIELDS, lowerNoun, type SubscriptionBulkAction, type SubscriptionTable } from "../lib/tables";

type Flags = Partial<
  Pick<Subscription, "is_active" | "is_pinned" | "notify_on_new" | "folder_id" | "title" | "moved_from">
>;

const store = () => useSubscriptionStore.getState();
const path = (id: string) => `/subscriptions/${encodeURIComponent(id)}`;
/** Deletions refetch the plain lists; a search answer keeps its rows until it is asked again. */
const LIST_PATHS = ["/subscriptions"];

/** Writes the fields into the store and the cached lists; the undo puts both back. */
function applyFields(ids: string[], fields: Flags): Undo[] {
  const undo = snapshotSubscriptions();
  store().batchUpdateSubscriptions(ids, fields);
  return [undo, patchRecords<Subscription>(SUBSCRIPTION_PATHS, ids, (s) => ({ ...s, ...fields }))];
}

function patchOne(subscription: Subscription, fields: Flags, success: string, failure: string) {
  return runOptimistic<Subscription>({
    apply: () => applyFields([subscription.id], fields),
    send: () => api.patch<Subscription>(path(subscription.id), fields),
    success,
    failure: errorText(failure),
    onSuccess: (answer) => {
      // The service's record is the truth from now on.
      if (answer?.id !== subscription.id) return;
      store().updateSubscription(answer.id, answer);
      patchRecords<Subscription>(SUBSCRIPTION_PATHS, [answer.id], () => answer);
    },
    onFailure: reloadSidebar,
  });
}

export function toggleMute(table: SubscriptionTable, subscription: Subscription) {
  const muting = subscription.is_active !== false;
  return patchOne(
    subscription,
    { is_active: !muting },
    `${table.noun} ${muting ? "muted" : "unmuted"}`,
    `Failed to update ${lowerNoun(table)} status`,
  );
}

/** The reader has seen that the feed moved: the notice goes. */
export function dismissMoved(table: SubscriptionTable, subscription: Subscription) {
  return patchOne(subscription, { moved_from: null }, "Notice dismissed", `Failed to update ${lowerNoun(table)}`);
}

export function togglePin(table: SubscriptionTable, subscription: Subscription) {
  const pinning = !subscription.is_pinned;
  return patchOne(
    subscription,
    { is_pinned: pinning },
    `${table.noun} ${pinning ? "pinned" : "unpinned"}`,
    "Failed to update pin status",
  );
}

export function toggleAlerts(subscription: Subscription) {
  const enabling = !subscription.notify_on_new;
  return patchOne(
    subscription,
    { notify_on_new: enabling },
    enabling ? "Alerts enabled" : "Alerts disabled",
    "Failed to update alerts",
  );
}

export function moveSubscription(table: SubscriptionTable, subscription: Subscription, folderId: string | null) {
  return patchOne(subscription, { folder_id: folderId }, `${table.noun} moved`, `Failed to move ${lowerNoun(table)}`);
}

/** Saves the trimmed title; callers skip names that are blank or unchanged. */
export function renameSubscription(table: SubscriptionTable, subscription: Subscription, title: string) {
  return patchOne(
    subscription,
    { title: title.trim() },
    `${table.noun} renamed`,
    `Failed to rename ${lowerNoun(table)}`,
  );
}

/**
 * Takes the subscriptions out of the sidebar, every cached list, and the
 * loaded article lists (an item another subscription also holds stays).
 */
function applyRemoval(ids: string[]): Undo[] {
  const undo = snapshotSubscriptions();
  for (const id of ids) store().removeSubscription(id);
  const gone = new Set(ids);
  return [undo, dropRecords(SUBSCRIPTION_PATHS, ids), dropCachedItems((item) => itemOnlyIn(item, gone))];
}

export function unsubscribe(table: SubscriptionTable, subscription: Subscription) {
  return runOptimistic({
    apply: () => applyRemoval([subscription.id]),
    send: () => api.delete(path(subscription.id)),
    success: `${table.noun} unsubscribed`,
    failure: errorText("Failed to unsubscribe"),
    onSuccess: () => refetchPaths(LIST_PATHS),
    onFailure: reloadSidebar,
  });
}

export function bulkMove(table: SubscriptionTable, ids: string[], folderId: string | null) {
  return runOptimistic({
    apply: () => applyFields(ids, { folder_id: folderId }),
    send: () => api.patch("/subscriptions", { subscription_ids: ids, folder_id: folderId }),
    success: `${table.noun}s moved`,
    failure: errorText(`Failed to move ${lowerNoun(table)}s`),
    onFailure: reloadSidebar,
  });
}

export function bulkSet(
  table: SubscriptionTable,
  ids: string[],
  action: Exclude<SubscriptionBulkAction, "move" | "unsubscribe">,
) {
  const fields = BULK_FIELDS[action];
  return runOptimistic({
    apply: () => applyFields(ids, fields),
    send: () => api.patch("/subscriptions", { subscription_ids: ids, ...fields }),
    success: `${table.noun}s updated`,
    failure: errorText(
      action.startsWith("alerts") ? "Failed to update alerts" : `Failed to update ${lowerNoun(table)}s`,
    ),
    onFailure: reloadSidebar,
  });
}

export function bulkUnsubscribe(ids: string[]) {
  return runOptimistic<{ message?: string }>({
    apply: () => applyRemoval(ids),
    send: () => api.delete<{ message?: string }>("/subscriptions", { subscription_ids: ids }),
    success: (answer) => answer?.message,
    failure: errorText("Failed to unsubscribe"),
    onSuccess: () => refetchPaths(LIST_PATHS),
    onFailure: reloadSidebar,
  });
}

/** A new newsletter: the service makes up its address. The sidebar shows it once it exists. */
export function createNewsletter(title: string, folderId: string | null) {
  return runOptimistic<Subscription>({
    send: () =>
      api.post<Subscription>("/subscriptions/newsletters", {
        title: title.trim(),
        ...(folderId ? { folder_id: folderId } : {}),
      }),
    success: "Newsletter created",
    failure: "Failed to create newsletter",
    onSuccess: (created) => {
      if (created?.id) store().addSubscription(created);
      refetchPaths(LIST_PATHS);
      reloadSidebar();
    },
  });
}
