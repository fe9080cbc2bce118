"use client";

// Under the offline banner inside the desktop shell: says that the screen
// shows what was kept on this computer, and when it was kept; and shows what
// became of the changes made offline once the service is back.

import { useEffect } from "react";
import { watchOfflineChanges } from "@/lib/network/kept";
import { useNetworkStore } from "@/lib/network/store";

function keptTime(keptAt: string): string | null {
  const time = new Date(keptAt);
  if (Number.isNaN(time.getTime())) return null;
  return time.toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });
}

export function OfflineKeptNote() {
  const isOnline = useNetworkStore((s) => s.isOnline);
  const keptAt = useNetworkStore((s) => s.keptAt);
  useEffect(() => watchOfflineChanges(), []);

  if (isOnline !== false || keptAt === null) return null;
  const when = keptTime(keptAt);
  return (
    <p
      role="status"
      className="bg-amber-100 px-4 py-1 text-center text-xs text-amber-950 dark:bg-amber-950 dark:text-amber-100"
    >
      Showing what was kept on this computer{when ? ` (kept ${when})` : ""}
    </p>
  );
}
