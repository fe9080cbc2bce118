"use client";

// The quiet line at the top of the frame while the service cannot be reached:
// that the program is offline and, inside the desktop shell, when what the
// screen shows was kept on this computer; "Back online" for a moment after.
// It also shows what became of the changes made offline once they are sent.

import { useEffect, useState } from "react";
import { Wifi, WifiOff } from "lucide-react";
import { offlineBannerText, watchOfflineChanges } from "@/lib/network/kept";
import { useNetworkStore } from "@/lib/network/store";

const QUIET = "flex items-center justify-center gap-2 px-4 py-1 text-xs";

export function OfflineBanner() {
  const { isOnline, wasConnected, keptAt, justReconnected, setJustReconnected } = useNetworkStore();
  const [previous, setPrevious] = useState(isOnline);
  if (previous !== isOnline) {
    setPrevious(isOnline);
    if (previous === false && isOnline === true) setJustReconnected(true);
  }
  useEffect(() => {
    if (!justReconnected) return;
    const timer = window.setTimeout(() => setJustReconnected(false), 3000);
    return () => window.clearTimeout(timer);
  }, [justReconnected, setJustReconnected]);
  useEffect(() => watchOfflineChanges(), []);

  // Started offline, the page was never connected; what the shell kept still says so.
  if (isOnline === false && (wasConnected || keptAt !== null)) {
    return (
      <div role="status" className={`${QUIET} bg-amber-100 text-amber-950 dark:bg-amber-950 dark:text-amber-100`}>
        <WifiOff className="size-3.5" aria-hidden /> {offlineBannerText(keptAt)}
      </div>
    );
  }
  if (justReconnected && isOnline === true) {
    return (
      <div
        role="status"
        className={`${QUIET} bg-emerald-100 text-emerald-950 dark:bg-emerald-950 dark:text-emerald-100`}
      >
        <Wifi className="size-3.5" aria-hidden /> Back online
      </div>
    );
  }
  return null;
}
