"use client";

import { Podcast } from "lucide-react";
import { Artwork } from "@/components/ui/artwork";
import { FeedIcon } from "@/components/ui/feed-icon";
import { entryName, type CatalogEntry } from "../api/catalog";

/** An entry's picture: an outlet's logo (initials without one), a podcast's artwork. */
export function EntryPicture({ entry, size }: { entry: CatalogEntry; size: number }) {
  if (entry.type === "outlet") {
    return (
      <FeedIcon
        feed={{
          title: entry.name,
          avatar_url: entry.logo_url ?? null,
          website: entry.domain ? `https://${entry.domain}` : null,
        }}
        size={size}
        className="rounded-lg"
      />
    );
  }
  return (
    <Artwork
      address={entry.artwork_url}
      size={size}
      className="shrink-0 rounded-lg"
      placeholder={<Podcast className="size-5 text-muted" aria-hidden />}
    />
  );
}

/** One catalogue entry in a list; choosing it opens its detail. */
export function EntryCard({ entry, onOpen }: { entry: CatalogEntry; onOpen(entry: CatalogEntry): void }) {
  const name = entryName(entry);
  const byline = entry.type === "outlet" ? entry.domain : entry.artist;
  return (
    <button
      type="button"
      onClick={() => onOpen(entry)}
      className="flex w-full min-w-0 items-start gap-3 rounded-xl border border-line bg-raised p-3 text-left transition-colors hover:bg-surface focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent"
    >
      <span className="size-12 shrink-0 [&>*]:size-12">
        <EntryPicture entry={entry} size={48} />
      </span>
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm font-medium text-ink">{name}</span>
        <span className="block truncate text-xs text-muted">{byline}</span>
        {entry.description && <span className="mt-1 line-clamp-2 text-xs text-muted">{entry.description}</span>}
      </span>
    </button>
  );
}

/** A titled grid of entries, with its loading, empty and failed forms. */
export function EntrySection({
  title,
  entries,
  isLoading,
  failed,
  empty,
  onOpen,
}: {
  title: string;
  entries: CatalogEntry[] | undefined;
  isLoading: boolean;
  failed: boolean;
  empty?: string;
  onOpen(entry: CatalogEntry): void;
}) {
  const headingId = `section-${title.toLowerCase().replace(/[^a-z0-9]+/g, "-")}`;
  return (
    <section aria-labelledby={headingId} className="mb-8">
      <h2 id={headingId} className="mb-3 text-lg font-semibold text-ink">
        {title}
      </h2>
      {isLoading && !entries ? (
        <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3" aria-hidden>
          {Array.from({ length: 3 }, (_, i) => (
            <div key={i} className="h-[74px] animate-pulse rounded-xl bg-surface" />
          ))}
        </div>
      ) : failed && !entries ? (
        <p className="text-sm text-muted">Couldn&apos;t load this section.</p>
      ) : entries && entries.length > 0 ? (
        <ul className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3">
          {entries.map((entry) => (
            <li key={`${entry.type}-${entry.id}`} className="min-w-0">
              <EntryCard entry={entry} onOpen={onOpen} />
            </li>
          ))}
        </ul>
      ) : (
        empty && <p className="text-sm text-muted">{empty}</p>
      )}
    </section>
  );
}
