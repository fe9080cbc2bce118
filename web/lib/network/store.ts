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
  /**
   * When the desktop shell answered from what it kept on this computer: the
   * time the latest such answer was kept (RFC 3339), until the page is back.
   */
  keptAt: string | null;
  setOnline(online: boolean): void;
  setJustReconnected(value: boolean): void;
  setKeptAt(keptAt: string | null): void;
}

export const useNetworkStore = create<NetworkState>((set) => ({
  isOnline: null,
  wasConnected: false,
  justReconnected: false,
  keptAt: null,
  setOnline: (online) =>
    set((state) => ({
      isOnline: online,
      wasConnected: state.wasConnected || online,
      keptAt: online ? null : state.keptAt,
    })),
  setJustReconnected: (value) => set({ justReconnected: value }),
  setKeptAt: (keptAt) => set({ keptAt }),
}));

export function isOffline(): boolean {
  return useNetworkStore.getState().isOnline === false;
}
