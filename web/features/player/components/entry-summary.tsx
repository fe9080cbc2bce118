"use client";

// What the player bars show of the loaded entry: its artwork beside its
// title and show. The narrow window's bar makes the titles its way to the
// full player.

import type { ReactNode } from "react";
import { AppLink as Link } from "@/components/ui/app-link";
import type { PlayerEntry } from "../lib/entry";
import { EntryArtwork } from "./entry-artwork";

export function EntrySummary({
  entry,
  placeholder,
  href,
}: {
  entry: PlayerEntry;
  /** Stands in for missing artwork. */
  placeholder?: ReactNode;
  /** Where the titles lead, when they are a link. */
  href?: string;
}) {
  const titles = (
    <>
      <span className="truncate text-sm font-medium text-ink">{entry.title}</span>
      {entry.podcastTitle && <span className="truncate text-xs text-muted">{entry.podcastTitle}</span>}
    </>
  );
  return (
    <>
      <EntryArtwork
        artworkUrl={entry.artworkUrl}
        subscriptionId={entry.subscriptionId}
        size={40}
        className="size-10 shrink-0 rounded-md"
        placeholder={placeholder}
      />
      {href ? (
        <Link
          href={href}
          className="flex min-w-0 flex-1 flex-col focus-visible:outline-2 focus-visible:outline-accent"
          aria-label={`Now playing: ${entry.title}`}
        >
          {titles}
        </Link>
      ) : (
        <div className="flex min-w-0 flex-1 flex-col">{titles}</div>
      )}
    </>
  );
}
