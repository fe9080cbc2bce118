"use client";

import { useState } from "react";
import { clsx } from "clsx";
import { Mail } from "lucide-react";
import { feedIconUrl, feedInitials, type FeedLike } from "@/lib/feed-icon";

/** A feed's favicon or avatar through the relay; its initials when there is none or it fails. */
export function FeedIcon({ feed, size = 16, className }: { feed: FeedLike; size?: number; className?: string }) {
  const url = feedIconUrl(feed);
  const [failed, setFailed] = useState<string | null>(null);
  const box = { width: size, height: size };
  if (url && failed !== url) {
    return (
      // eslint-disable-next-line @next/next/no-img-element -- relayed bytes, no optimiser in a static export
      <img
        src={url}
        alt=""
        width={size}
        height={size}
        loading="lazy"
        decoding="async"
        referrerPolicy="no-referrer"
        onError={() => setFailed(url)}
        className={clsx("shrink-0 rounded-sm object-cover", className)}
        style={box}
      />
    );
  }
  if (feed.source_type === "newsletter") {
    return <Mail aria-hidden className={clsx("shrink-0 text-muted", className)} style={box} />;
  }
  return (
    <span
      aria-hidden
      className={clsx(
        "inline-flex shrink-0 items-center justify-center rounded-sm bg-line font-semibold leading-none text-ink",
        className,
      )}
      style={{ ...box, fontSize: Math.max(7, Math.round(size * 0.45)) }}
    >
      {feedInitials(feed.title)}
    </span>
  );
}
