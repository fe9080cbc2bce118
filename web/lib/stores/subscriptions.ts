// The page-wide subscription store: every subscription and folder of the
// sidebar summary, the subscription count and the unread total behind the
// tray badge. Reading, alerts and the sidebar's own actions adjust it; a
// sidebar reload replaces it with the service's numbers.
//
// Podcast counts mean "unplayed": they never enter the unread total.

import { create } from "zustand";
import type { Folder, SidebarSummary, Subscription } from "../api/records";
import type { Undo } from "../optimistic";

export const LOAD_FAILED = "Failed to load feeds";

interface SubscriptionData {
  subscriptions: Record<string, Subscription>;
  folders: Record<string, Folder>;
  subscriptionCount: number;
  totalUnread: number;
}

export interface SubscriptionState extends SubscriptionData {
  isInitialized: boolean;
  isLoading: boolean;
  error: string | null;
  initialize(summary: SidebarSummary): void;
  setLoading(loading: boolean): void;
  setError(error: string | null): void;
  incrementUnread(id: string, delta: number, lastUpdate?: string | null): void;
  resetUnreadCounts(ids: string[]): void;
  addSubscription(subscription: Subscription): void;
  removeSubscription(id: string): void;
  updateSubscription(id: string, changes: Partial<Subscription>): void;
  batchUpdateSubscriptions(ids: string[], changes: Partial<Subscription>): void;
  addFolder(folder: Folder): void;
  updateFolder(id: string, changes: Partial<Folder>): void;
  removeFolder(id: string): void;
  removeFolderCascade(id: string): void;
  reset(): void;
}

export const isPodcast = (subscription: Pick<Subscription, "source_type">) => subscription.source_type === "podcast";

/** What a subscription adds to the unread total. */
function counted(subscription: Subscription | undefined): number {
  if (!subscription || isPodcast(subscription)) return 0;
  return Math.max(0, subscription.unread_count || 0);
}

/** A folder's level from its parent chain (a broken or circular chain ends it). */
function depthOf(folder: Folder, folders: Record<string, Folder>): number {
  let depth = 0;
  const seen = new Set([folder.id]);
  for (
    let parent = folder.parent_id;
    parent && folders[parent] && !seen.has(parent);
    parent = folders[parent].parent_id
  ) {
    seen.add(parent);
    depth += 1;
  }
  return depth;
}

const EMPTY: SubscriptionData & Pick<SubscriptionState, "isInitialized" | "isLoading" | "error"> = {
  subscriptions: {},
  folders: {},
  subscriptionCount: 0,
  totalUnread: 0,
  isInitialized: false,
  isLoading: false,
  error: null,
};

export const useSubscriptionStore = create<SubscriptionState>((set) => ({
  ...EMPTY,

  initialize: (summary) =>
    set({
      subscriptions: Object.fromEntries((summary.subscriptions ?? []).map((s) => [s.id, s])),
      folders: Object.fromEntries((summary.folders ?? []).map((f) => [f.id, f])),
      subscriptionCount: summary.subscription_count ?? summary.subscriptions?.length ?? 0,
      totalUnread: Math.max(0, summary.total_unread ?? 0),
      isInitialized: true,
      isLoading: false,
      error: null,
    }),

  setLoading: (isLoading) => set({ isLoading }),
  setError: (error) => set({ error, isLoading: false }),

  // The total moves by what the count really moved: a delta that would take a
  // count below zero must not take the total further down than that count.
  incrementUnread: (id, delta, lastUpdate) =>
    set((state) => {
      const existing = state.subscriptions[id];
      if (!existing || !Number.isFinite(delta)) return state;
      const updated = {
        ...existing,
        unread_count: Math.max(0, (existing.unread_count || 0) + delta),
        ...(lastUpdate !== undefined && lastUpdate !== null ? { last_update: lastUpdate } : {}),
      };
      return {
        subscriptions: { ...state.subscriptions, [id]: updated },
        totalUnread: Math.max(0, state.totalUnread + counted(updated) - counted(existing)),
      };
    }),

  resetUnreadCounts: (ids) =>
    set((state) => {
      const subscriptions = { ...state.subscriptions };
      let lowered = 0;
      for (const id of ids) {
        const existing = subscriptions[id];
        if (!existing) continue;
        lowered += counted(existing);
        subscriptions[id] = { ...existing, unread_count: 0 };
      }
      return { subscriptions, totalUnread: Math.max(0, state.totalUnread - lowered) };
    }),

  addSubscription: (subscription) =>
    set((state) => {
      const previous = state.subscriptions[subscription.id];
      return {
        subscriptions: { ...state.subscriptions, [subscription.id]: subscription },
        subscriptionCount: state.subscriptionCount + (previous ? 0 : 1),
        totalUnread: Math.max(0, state.totalUnread - counted(previous) + counted(subscription)),
      };
    }),

  removeSubscription: (id) =>
    set((state) => {
      const existing = state.subscriptions[id];
      if (!existing) return state;
      const { [id]: _removed, ...subscriptions } = state.subscriptions;
      return {
        subscriptions,
        subscriptionCount: Math.max(0, state.subscriptionCount - 1),
        totalUnread: Math.max(0, state.totalUnread - counted(existing)),
      };
    }),

  updateSubscription: (id, changes) =>
    set((state) => {
      const existing = state.subscriptions[id];
      if (!existing) return state;
      const updated = { ...existing, ...changes, id };
      return {
        subscriptions: { ...state.subscriptions, [id]: updated },
        totalUnread: Math.max(0, state.totalUnread - counted(existing) + counted(updated)),
      };
    }),

  batchUpdateSubscriptions: (ids, changes) =>
    set((state) => {
      const subscriptions = { ...state.subscriptions };
      let totalUnread = state.totalUnread;
      for (const id of ids) {
        const existing = subscriptions[id];
        if (!existing) continue;
        const updated = { ...existing, ...changes, id };
        totalUnread += counted(updated) - counted(existing);
        subscriptions[id] = updated;
      }
      return { subscriptions, totalUnread: Math.max(0, totalUnread) };
    }),

  addFolder: (folder) => set((state) => ({ folders: { ...state.folders, [folder.id]: folder } })),

  updateFolder: (id, changes) =>
    set((state) => {
      const existing = state.folders[id];
      if (!existing) return state;
      return { folders: { ...state.folders, [id]: { ...existing, ...changes, id } } };
    }),

  removeFolder: (id) =>
    set((state) => {
      if (!state.folders[id]) return state;
      const { [id]: _removed, ...folders } = state.folders;
      return { folders };
    }),

  removeFolderCascade: (id) =>
    set((state) => {
      if (!state.folders[id]) return state;
      const folders: Record<string, Folder> = {};
      for (const folder of Object.values(state.folders)) {
        if (folder.id === id) continue;
        folders[folder.id] = folder.parent_id === id ? { ...folder, parent_id: null, depth: 0 } : folder;
      }
      // The moved folders' own subfolders rise with them.
      for (const folder of Object.values(folders)) {
        const depth = depthOf(folder, folders);
        if (folder.depth !== undefined && folder.depth !== depth) folders[folder.id] = { ...folder, depth };
      }
      const subscriptions: Record<string, Subscription> = {};
      for (const subscription of Object.values(state.subscriptions)) {
        subscriptions[subscription.id] =
          subscription.folder_id === id ? { ...subscription, folder_id: null } : subscription;
      }
      return { folders, subscriptions };
    }),

  reset: () => set({ ...EMPTY }),
}));

/** The undo of an optimistic change to the store: puts the maps and totals back as they are now. */
export function snapshotSubscriptions(): Undo {
  const { subscriptions, folders, subscriptionCount, totalUnread } = useSubscriptionStore.getState();
  return () => useSubscriptionStore.setState({ subscriptions, folders, subscriptionCount, totalUnread });
}
