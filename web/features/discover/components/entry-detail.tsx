"use client";

import { useState } from "react";
import { toast } from "@/lib/toast";
import { Button } from "@/components/ui/button";
import { Dialog } from "@/components/ui/dialog";
import { entryName, refetchAfterSubscribe, subscribeToFeed, useCatalogDetail, type CatalogEntry } from "../api/catalog";
import { LANGUAGES } from "../lib/languages";
import { catalogSubscribeTook } from "../lib/subscribe-flow";
import { EntryPicture } from "./entry-card";

export interface DetailTarget {
  kind: "outlet" | "podcast";
  id: string;
  /** The entry as a list showed it, drawn while its detail loads. */
  entry?: CatalogEntry;
}

/** An outlet's or a podcast's detail, with its subscribe button. */
export function EntryDetail({
  target,
  folderId,
  topicName,
  onClose,
}: {
  target: DetailTarget | null;
  folderId: string | null;
  topicName(slug: string): string;
  onClose(): void;
}) {
  const { data, error } = useCatalogDetail(target?.kind ?? "outlet", target?.id ?? null);
  const entry = data ?? target?.entry;
  const [busy, setBusy] = useState(false);

  const subscribe = async () => {
    if (!entry?.feed_url) return;
    setBusy(true);
    try {
      const answer = await subscribeToFeed(entry.feed_url, folderId);
      if (catalogSubscribeTook(answer)) {
        toast.success("Successfully subscribed");
        refetchAfterSubscribe();
        onClose();
      } else {
        toast.error("Failed to subscribe");
      }
    } catch {
      toast.error("Failed to subscribe");
    } finally {
      setBusy(false);
    }
  };

  const language = LANGUAGES.find((l) => l.code === entry?.language)?.name;
  return (
    <Dialog
      open={target !== null}
      onOpenChange={(open) => !open && onClose()}
      sheet
      title={entry ? entryName(entry) : target?.kind === "podcast" ? "Podcast" : "Outlet"}
      description={entry ? (entry.type === "outlet" ? entry.domain : entry.artist) : undefined}
      footer={
        <Button onClick={() => void subscribe()} disabled={busy || !entry?.feed_url}>
          {busy ? "Subscribing..." : "Subscribe"}
        </Button>
      }
    >
      {entry ? (
        <div className="flex gap-4">
          <span className="size-20 shrink-0 [&>*]:size-20">
            <EntryPicture entry={entry} size={80} />
          </span>
          <div className="min-w-0 text-sm">
            {entry.description && <p className="text-ink">{entry.description}</p>}
            <dl className="mt-3 grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-xs text-muted">
              {language && (
                <>
                  <dt>Language</dt>
                  <dd>{language}</dd>
                </>
              )}
              {entry.tags && entry.tags.length > 0 && (
                <>
                  <dt>Topics</dt>
                  <dd>{entry.tags.map(topicName).join(", ")}</dd>
                </>
              )}
            </dl>
          </div>
        </div>
      ) : error ? (
        <p className="text-sm text-danger">{error instanceof Error && error.message ? error.message : "Not found"}</p>
      ) : (
        <div className="h-20 animate-pulse rounded-xl bg-surface" aria-hidden />
      )}
    </Dialog>
  );
}
