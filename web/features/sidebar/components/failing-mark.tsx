"use client";

// The mark on a sidebar row whose feed has failed to refresh for a day or
// more: a warning icon that names itself to assistive technology and carries
// the service's words for the failure in its tooltip.

import { AlertTriangle } from "lucide-react";
import type { Subscription } from "@/lib/api/records";
import { failedForADay, failingTitle } from "@/lib/feed-health";

export function FailingMark({ feed }: { feed: Subscription }) {
  const now = Date.now();
  if (!failedForADay(feed, now)) return null;
  return (
    <span role="img" aria-label="Failing for a day" title={failingTitle(feed, now)} className="shrink-0 text-danger">
      <AlertTriangle className="size-3.5" aria-hidden />
    </span>
  );
}
