// What one search result shows, the same in the search screen and the
// command palette: kind icon or feed icon, title with the words marked, and
// the line under it.

import { clsx } from "clsx";
import { FileText, Folder as FolderIcon, Hash, Search } from "lucide-react";
import { FeedIcon } from "@/components/ui/feed-icon";
import { formatCount } from "@/lib/format-count";
import type { Subscription } from "@/lib/api/records";
import { displayHost } from "../lib/host";
import type { SearchResult } from "../lib/results";
import { HighlightedText } from "./highlighted-text";

/** The line under a feed's title: the site, a podcast's artist or a newsletter's address. */
function feedDetail(feed: Subscription): string | null {
  if (feed.source_type === "podcast") return feed.artist || displayHost(feed.website);
  if (feed.source_type === "newsletter") return feed.newsletter_address || null;
  return displayHost(feed.website);
}

function Count({ value }: { value: number | undefined }) {
  if (!value) return null;
  return (
    <span
      className="shrink-0 rounded-full bg-surface px-2 py-0.5 text-xs tabular-nums text-muted"
      aria-label={`${formatCount(value)} unread`}
    >
      {formatCount(value)}
    </span>
  );
}

function Layout({
  icon,
  title,
  detail,
  count,
}: {
  icon: React.ReactNode;
  title: React.ReactNode;
  detail?: React.ReactNode;
  count?: number;
}) {
  return (
    <span className="flex min-w-0 flex-1 items-center gap-3">
      <span className="flex size-8 shrink-0 items-center justify-center">{icon}</span>
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm font-medium text-ink">{title}</span>
        {detail && <span className="block truncate text-xs text-muted">{detail}</span>}
      </span>
      <Count value={count} />
    </span>
  );
}

const kindIcon = "size-5 text-muted";

export function ResultContent({ result, query }: { result: SearchResult; query: string }) {
  switch (result.type) {
    case "article": {
      const item = result.data;
      const feed = item.feeds?.[0];
      const snippet = item.highlights?.snippet;
      return (
        <Layout
          icon={feed ? <FeedIcon feed={feed} size={20} /> : <FileText className={kindIcon} aria-hidden />}
          title={<HighlightedText text={item.title || "Untitled"} ranges={item.highlights?.title} query={query} />}
          detail={
            <>
              {feed?.title}
              {snippet && (
                <>
                  {feed?.title ? " · " : ""}
                  <HighlightedText text={snippet} ranges={item.highlights?.snippet_ranges} query={query} />
                </>
              )}
            </>
          }
        />
      );
    }
    case "feed": {
      const feed = result.data;
      return (
        <Layout
          icon={<FeedIcon feed={feed} size={24} className={clsx(feed.is_active === false && "opacity-60 grayscale")} />}
          title={<HighlightedText text={feed.title || "Untitled"} query={query} />}
          detail={feedDetail(feed)}
          count={feed.unread_count}
        />
      );
    }
    case "tag":
      return (
        <Layout
          icon={<Hash className={kindIcon} aria-hidden />}
          title={<HighlightedText text={result.data.name} query={query} />}
        />
      );
    case "folder":
      return (
        <Layout
          icon={<FolderIcon className={kindIcon} aria-hidden />}
          title={<HighlightedText text={result.data.name} query={query} />}
          detail="Folder"
          count={result.data.unread_count}
        />
      );
    case "saved_search":
      return (
        <Layout
          icon={<Search className={kindIcon} aria-hidden />}
          title={<HighlightedText text={result.data.name} query={query} />}
          detail="Saved search"
        />
      );
  }
}
