"use client";

// The pieces every layout's row is made of.

import { useState, type MouseEvent, type ReactNode } from "react";
import { clsx } from "clsx";
import { Bookmark, Globe } from "lucide-react";
import { AppLink as Link } from "@/components/ui/app-link";
import type { Item } from "@/lib/api/records";
import { imageRelayUrl } from "@/lib/image-relay";
import { publicationTime, type TimeOptions } from "../lib/publication-time";
import { FeedIcon } from "@/components/ui/feed-icon";

export interface Display {
  showFavicons: boolean;
  showSummaries: boolean;
  showThumbnails: boolean;
  time: TimeOptions;
  now: Date;
}

export interface RowProps {
  item: Item;
  display: Display;
  href: string;
  /** Called on a plain click of the title; may cancel the navigation. */
  onOpen(event: MouseEvent<HTMLAnchorElement>, item: Item): void;
  /** The article the side pane shows. */
  current: boolean;
  selectionMode: boolean;
  chosen: boolean;
  onToggleChosen(id: string): void;
}

export function titleOf(item: Item): string {
  return item.title?.trim() || "Untitled";
}

export function ItemTitle({
  item,
  href,
  onOpen,
  className,
  children,
  current,
}: Pick<RowProps, "item" | "href" | "onOpen"> & { className?: string; children?: ReactNode; current?: boolean }) {
  return (
    <Link
      href={href}
      aria-current={current ? "true" : undefined}
      onClick={(event) => onOpen(event, item)}
      data-article-id={item.id}
      className={clsx(
        "rounded-sm font-semibold outline-none after:absolute after:inset-0 after:content-[''] focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent",
        item.is_read ? "text-muted" : "text-ink",
        className,
      )}
    >
      {children ?? titleOf(item)}
    </Link>
  );
}

/** Feed, time and markers. The feed name is a link of its own, above the row's title link. */
export function ItemMeta({ item, display, className }: { item: Item; display: Display; className?: string }) {
  const feed = item.feeds?.[0];
  const time = publicationTime(item.published_at, display.now, display.time);
  return (
    <div className={clsx("relative z-10 flex min-w-0 items-center gap-1.5 text-xs text-muted", className)}>
      {display.showFavicons && feed && <FeedIcon feed={feed} size={16} />}
      {display.showFavicons &&
        feed?.title &&
        (item.is_global ? (
          <span className="truncate">{feed.title}</span>
        ) : (
          <Link
            href={`/feeds/${encodeURIComponent(feed.id)}`}
            className="truncate rounded-sm hover:text-ink hover:underline focus-visible:outline-2 focus-visible:outline-accent"
          >
            {feed.title}
          </Link>
        ))}
      {display.showFavicons && feed?.title && <span aria-hidden>·</span>}
      <time dateTime={item.published_at ?? undefined} className="shrink-0 whitespace-nowrap">
        {time}
      </time>
      {item.is_saved && (
        <span className="inline-flex shrink-0 items-center text-accent" title="Saved">
          <Bookmark className="size-3.5 fill-current" aria-hidden />
          <span className="sr-only">Saved</span>
        </span>
      )}
      {item.is_global && (
        <span className="inline-flex shrink-0 items-center gap-0.5" title="From beyond your library">
          <Globe className="size-3.5" aria-hidden />
          <span className="sr-only">From beyond your library</span>
        </span>
      )}
    </div>
  );
}

export function Summary({ item, lines, className }: { item: Item; lines: 1 | 2 | 3 | 4; className?: string }) {
  const text = item.summary?.trim();
  if (!text) return null;
  const clamp = { 1: "line-clamp-1", 2: "line-clamp-2", 3: "line-clamp-3", 4: "line-clamp-4" }[lines];
  return <p className={clsx("text-sm text-muted", clamp, className)}>{text}</p>;
}

/** A remote image through the relay; nothing (but the reserved box) when it fails. */
export function RelayedImage({
  address,
  className,
  width,
  height,
}: {
  address: string | null | undefined;
  className?: string;
  width?: number;
  height?: number;
}) {
  const [failed, setFailed] = useState(false);
  const src = imageRelayUrl(address);
  if (!src || failed) return <div className={clsx("bg-surface", className)} style={{ width, height }} aria-hidden />;
  return (
    // eslint-disable-next-line @next/next/no-img-element -- relayed bytes, no optimiser in a static export
    <img
      src={src}
      alt=""
      loading="lazy"
      decoding="async"
      width={width}
      height={height}
      onError={() => setFailed(true)}
      className={clsx("bg-surface object-cover", className)}
      style={{ width, height }}
    />
  );
}

export function ChooseBox({ item, chosen, onToggleChosen }: Pick<RowProps, "item" | "chosen" | "onToggleChosen">) {
  return (
    <input
      type="checkbox"
      checked={chosen}
      onChange={() => onToggleChosen(item.id)}
      aria-label={`Select ${titleOf(item)}`}
      className="relative z-10 size-4 shrink-0 accent-accent"
    />
  );
}

export function rowFrame(current: boolean, chosen: boolean): string {
  return clsx(
    "relative flex gap-3 border-b border-line px-4 transition-colors hover:bg-surface focus-within:bg-surface",
    current && "bg-accent/10 hover:bg-accent/10",
    chosen && "bg-accent/10",
  );
}
