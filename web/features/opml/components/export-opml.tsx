"use client";

// "Export OPML": asks the service for an export. In the desktop program the
// finished file arrives through the alert stream and is saved to Downloads by
// the shell; in a browser this button waits for it and downloads it itself.

import { useState } from "react";
import { toast } from "@/lib/toast";
import { Download } from "lucide-react";
import { Button } from "@/components/ui/button";
import { isInShell } from "@/lib/shell/bridge";
import { opmlFileName } from "@/lib/alerts/handlers";
import { isPodcast, useSubscriptionStore } from "@/lib/stores/subscriptions";
import { startOpmlExport } from "../api/opml";
import { saveExport, watchExport } from "../lib/browser-export";
import { failureText } from "../lib/failure-text";

const STARTED = "Export started. You will be notified when ready to download.";

function useHasFeeds(): boolean {
  return useSubscriptionStore((state) =>
    Object.values(state.subscriptions).some((s) => !isPodcast(s) && s.source_type !== "newsletter"),
  );
}

async function exportInBrowser(): Promise<void> {
  const watch = watchExport(() => opmlFileName(null, new Date()));
  try {
    // Without the stream the file could never be handed over, so nothing is started.
    await watch.opened;
    await startOpmlExport();
  } catch (error) {
    watch.close();
    throw error;
  }
  toast.success(STARTED);
  watch.finished
    .then(async (finished) => {
      await saveExport(finished);
      toast.success(`OPML file downloaded as ${finished.filename}`);
    })
    .catch(() => toast.error("Failed to download OPML file"));
}

export function ExportOpmlButton() {
  const hasFeeds = useHasFeeds();
  const [sending, setSending] = useState(false);
  const start = async () => {
    setSending(true);
    try {
      if (isInShell()) {
        await startOpmlExport();
        toast.success(STARTED);
      } else {
        await exportInBrowser();
      }
    } catch (error) {
      toast.error(failureText(error, "Failed to start export"));
    } finally {
      setSending(false);
    }
  };
  return (
    <Button
      variant="secondary"
      onClick={() => void start()}
      disabled={!hasFeeds || sending}
      aria-busy={sending || undefined}
    >
      <Download className="size-4" aria-hidden />
      {sending ? "Starting Export" : "Export OPML"}
    </Button>
  );
}
