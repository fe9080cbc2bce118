"use client";

// What stands for an entry: its own picture, else the icon of its feed
// (avatar, site icon or initials), else a quiet placeholder. The box keeps
// its size in each case, so nothing moves when a picture is missing.

import type { ReactNode } from "react";
import { clsx } from "clsx";
import { Artwork } from "@/components/ui/artwork";
import { FeedIcon } from "@/components/ui/feed-icon";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";

export function EntryArtwork({
  artworkUrl,
  subscriptionId,
  size,
  className,
  placeholder,
}: {
  artworkUrl: string | null | undefined;
  subscriptionId: string | null | undefined;
  size: number;
  className: string;
  placeholder?: ReactNode;
}) {
  const feed = useSubscriptionStore((s) => (subscriptionId ? s.subscriptions[subscriptionId] : undefined));
  if (!artworkUrl && feed) {
    return (
      <div className={clsx("overflow-hidden", className)} data-artwork="feed-icon">
        <FeedIcon feed={feed} size={size} className="size-full! rounded-none text-lg" />
      </div>
    );
  }
  return <Artwork address={artworkUrl} size={size} className={className} placeholder={placeholder} />;
}
