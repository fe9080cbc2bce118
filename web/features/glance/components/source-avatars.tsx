import { FeedIcon } from "@/components/ui/feed-icon";
import type { ItemFeed } from "@/lib/api/records";
import { feedIconUrl } from "@/lib/feed-icon";

const SHOWN = 3;

/** A newsletter without a picture is drawn as an envelope, which needs room inside the circle. */
const drawnAsIcon = (feed: ItemFeed) => feed.source_type === "newsletter" && !feedIconUrl(feed);

/** The first three sources' icons, overlapping, the first on top. */
export function SourceAvatars({ sources, size = 20 }: { sources: ItemFeed[]; size?: number }) {
  const shown = sources.slice(0, SHOWN);
  if (shown.length === 0) return null;
  return (
    <span className="flex shrink-0 items-center" aria-hidden>
      {shown.map((feed, index) => (
        <span
          key={feed.id}
          data-source={feed.id}
          className="relative -ml-1.5 inline-flex items-center justify-center overflow-hidden rounded-full bg-surface ring-2 ring-raised first:ml-0"
          // Later siblings paint over earlier ones; the order is turned round so the first source stays on top.
          style={{ zIndex: shown.length - index, width: size, height: size }}
        >
          <FeedIcon feed={feed} size={drawnAsIcon(feed) ? Math.round(size * 0.6) : size} />
        </span>
      ))}
    </span>
  );
}
