// Going offline and coming back. A request without an answer (or the web
// view's own "offline") turns the page offline; inside the shell the health
// monitor is started then, and only its "network-status" event with
// online: true brings the page back.

import { isInShell, listenUntilCleanup } from "../shell/bridge";
import { startHealthMonitor } from "../shell/commands";
import { useNetworkStore } from "./store";

let monitorState: "idle" | "pending" | "started" = "idle";

export async function goOffline(): Promise<void> {
  useNetworkStore.getState().setOnline(false);
  if (!isInShell() || monitorState !== "idle") return;
  monitorState = "pending";
  try {
    await startHealthMonitor();
    monitorState = "started";
  } catch (error) {
    console.error("Failed to start health monitor:", error);
    monitorState = "idle";
  }
}

/** Applies a "network-status" payload. Only online: true counts. */
export function handleNetworkStatus(payload: { online?: unknown } | null | undefined): void {
  if (payload?.online !== true) return;
  const store = useNetworkStore.getState();
  if (store.isOnline === true) return;
  store.setOnline(true);
  // The next offline episode may start the monitor again.
  monitorState = "idle";
  window.dispatchEvent(new Event("online"));
}

/** Resets the module state between tests. */
export function resetMonitorForTests(): void {
  monitorState = "idle";
}

/**
 * Wires the window and shell events; returns the clean-up. Inside the shell
 * the first render counts as online unless something already said otherwise.
 */
export function installNetworkWatch(): () => void {
  const store = useNetworkStore.getState();
  const inShell = isInShell();
  if (inShell) {
    if (store.isOnline !== false) store.setOnline(true);
  } else {
    store.setOnline(navigator.onLine !== false);
  }

  const onLost = () => void goOffline();
  const onBrowserOnline = () => {
    // In a browser the web view's own event is the way back; in the shell the
    // synthetic "online" follows network-status and the state is already set.
    if (!isInShell()) useNetworkStore.getState().setOnline(true);
  };
  window.addEventListener("network-error", onLost);
  window.addEventListener("offline", onLost);
  window.addEventListener("online", onBrowserOnline);

  const stopListening = inShell
    ? listenUntilCleanup<{ online?: unknown }>("network-status", handleNetworkStatus)
    : () => undefined;
  return () => {
    window.removeEventListener("network-error", onLost);
    window.removeEventListener("offline", onLost);
    window.removeEventListener("online", onBrowserOnline);
    stopListening();
  };
}
