// Unread counts per subscription and their total, as the sidebar summary
// delivers them and as alerts and reading adjust them. The total drives the
// tray badge.

import { create } from "zustand";

export interface SubscriptionSummary {
  id: string;
  title?: string;
  source_type?: string;
  unread_count: number;
  last_update?: string | null;
}

interface SubscriptionState {
  subscriptions: Record<string, SubscriptionSummary>;
  totalUnread: number;
  loadSidebar(subscriptions: SubscriptionSummary[], totalUnread: number): void;
  addUnread(id: string, count: number, lastUpdate?: string | null): void;
  reset(): void;
}

function sumUnread(subscriptions: Record<string, SubscriptionSummary>): number {
  let total = 0;
  for (const subscription of Object.values(subscriptions)) {
    if (subscription.source_type !== "podcast") total += Math.max(0, subscription.unread_count || 0);
  }
  return total;
}

export const useSubscriptionStore = create<SubscriptionState>((set) => ({
  subscriptions: {},
  totalUnread: 0,
  loadSidebar: (list, totalUnread) =>
    set({
      subscriptions: Object.fromEntries(list.map((s) => [s.id, s])),
      totalUnread: Math.max(0, totalUnread),
    }),
  addUnread: (id, count, lastUpdate) =>
    set((state) => {
      const existing = state.subscriptions[id];
      if (!existing || !Number.isFinite(count)) return state;
      const subscriptions = {
        ...state.subscriptions,
        [id]: {
          ...existing,
          unread_count: Math.max(0, existing.unread_count + count),
          last_update: lastUpdate ?? existing.last_update,
        },
      };
      return { subscriptions, totalUnread: sumUnread(subscriptions) };
    }),
  reset: () => set({ subscriptions: {}, totalUnread: 0 }),
}));
