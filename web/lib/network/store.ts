// Whether the service can be reached, shared by every part of the document.
// Three-valued: null until anything is known, then true or false. False makes
// the service client fail every request at once without sending it.

import { create } from "zustand";

export interface NetworkState {
  isOnline: boolean | null;
  /** The page was online at least once: only then is "You're offline" shown. */
  wasConnected: boolean;
  /** "Back online" is shown for a moment after coming back. */
  justReconnected: boolean;
  setOnline(online: boolean): void;
  setJustReconnected(value: boolean): void;
}

export const useNetworkStore = create<NetworkState>((set) => ({
  isOnline: null,
  wasConnected: false,
  justReconnected: false,
  setOnline: (online) => set((state) => ({ isOnline: online, wasConnected: state.wasConnected || online })),
  setJustReconnected: (value) => set({ justReconnected: value }),
}));

export function isOffline(): boolean {
  return useNetworkStore.getState().isOnline === false;
}
