"use client";

// The four layouts of a list item.

import { clsx } from "clsx";
import { Play } from "lucide-react";
import type { Item } from "@/lib/api/records";
import { FeedIcon } from "@/components/ui/feed-icon";
import { ChooseBox, ItemMeta, ItemTitle, RelayedImage, Summary, rowFrame, type RowProps } from "./item-parts";

export function ListRow(props: RowProps) {
  const { item, display } = props;
  const thumb = display.showSummaries ? 64 : 40;
  return (
    <article className={clsx(rowFrame(props.current, props.chosen), "items-center py-2.5")}>
      {props.selectionMode && <ChooseBox {...props} />}
      <div className="min-w-0 flex-1">
        <ItemTitle {...props} className="line-clamp-1 text-[0.9375rem]" />
        {display.showSummaries && <Summary item={item} lines={1} />}
        <ItemMeta item={item} display={display} className="mt-0.5" />
      </div>
      {display.showThumbnails && item.media_url && (
        <RelayedImage
          address={item.media_url}
          width={thumb}
          height={display.showSummaries ? 48 : 40}
          className="shrink-0 rounded-md"
        />
      )}
    </article>
  );
}

export function MagazineRow(props: RowProps) {
  const { item, display } = props;
  return (
    <article className={clsx(rowFrame(props.current, props.chosen), "items-start py-4")}>
      {props.selectionMode && <ChooseBox {...props} />}
      <div className="min-w-0 flex-1">
        <ItemMeta item={item} display={display} className="mb-1" />
        <ItemTitle {...props} className="line-clamp-2 text-base leading-snug" />
        {display.showSummaries && <Summary item={item} lines={2} className="mt-1" />}
      </div>
      {display.showThumbnails && item.media_url && (
        <RelayedImage address={item.media_url} width={112} height={80} className="shrink-0 rounded-lg" />
      )}
    </article>
  );
}

export function GridCard(props: RowProps) {
  const { item, display } = props;
  return (
    <article
      className={clsx(
        "relative flex h-full flex-col overflow-hidden rounded-xl border border-line bg-raised transition-colors hover:border-accent/50 focus-within:border-accent",
        (props.current || props.chosen) && "border-accent",
      )}
    >
      {display.showThumbnails && item.media_url && <RelayedImage address={item.media_url} className="h-36 w-full" />}
      <div className="flex min-w-0 flex-1 flex-col gap-1 p-3">
        <div className="flex items-start gap-2">
          {props.selectionMode && <ChooseBox {...props} />}
          <ItemTitle {...props} className="line-clamp-2 text-[0.9375rem] leading-snug" />
        </div>
        {display.showSummaries && <Summary item={item} lines={2} />}
        <ItemMeta item={item} display={display} className="mt-auto pt-1" />
      </div>
    </article>
  );
}

type Meta = Record<string, unknown>;

const text = (value: unknown): string | null => (typeof value === "string" && value.trim() ? value.trim() : null);

/** The handle a social post shows for its author, by platform. */
export function socialHandle(item: Item): string | null {
  const meta = item.platform_metadata ?? {};
  const mastodon = meta.mastodon as Meta | undefined;
  if (mastodon) {
    const user = text(mastodon.handle) ?? text(mastodon.username) ?? text(mastodon.acct);
    const instance = text(mastodon.instance);
    if (user && instance) return `@${user.replace(/^@/, "").split("@")[0]}@${instance}`;
    return user ? `@${user.replace(/^@/, "")}` : null;
  }
  const bluesky = meta.bluesky as Meta | undefined;
  if (bluesky) {
    const handle = text(bluesky.handle);
    return handle && !handle.startsWith("did:") ? `@${handle.replace(/^@/, "")}` : null;
  }
  const telegram = meta.telegram as Meta | undefined;
  if (telegram) {
    const channel = text(telegram.channel) ?? text(telegram.handle) ?? text(telegram.username);
    return channel ? `@${channel.replace(/^@/, "")}` : null;
  }
  return null;
}

function durationText(seconds: number | null | undefined): string | null {
  if (!seconds || !Number.isFinite(seconds) || seconds <= 0) return null;
  const s = Math.round(seconds);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const rest = String(s % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${rest}` : `${m}:${rest}`;
}

export function SocialPost(props: RowProps) {
  const { item, display } = props;
  const feed = item.feeds?.[0];
  const meta = item.platform_metadata ?? {};
  const video = Boolean(meta.youtube || meta.vimeo);
  const name = text(item.author) ?? feed?.title ?? "";
  const handle = socialHandle(item);
  const duration = durationText(item.duration_seconds);
  return (
    <article className={clsx(rowFrame(props.current, props.chosen), "items-start py-4")}>
      {props.selectionMode && <ChooseBox {...props} />}
      <FeedIcon feed={feed ?? {}} size={40} className="rounded-full" />
      <div className="min-w-0 flex-1">
        <div className="flex min-w-0 items-baseline gap-1.5 text-sm">
          <span className="truncate font-semibold text-ink">{name}</span>
          {handle && <span className="truncate text-muted">{handle}</span>}
        </div>
        <ItemTitle {...props} className="line-clamp-2 text-[0.9375rem] font-medium" />
        <Summary item={item} lines={video ? 3 : 4} className="mt-1" />
        {display.showThumbnails && item.media_url && (
          <div className="relative mt-2 max-w-md overflow-hidden rounded-xl border border-line">
            <RelayedImage address={item.media_url} className="aspect-video w-full" />
            {video && (
              <span className="absolute inset-0 flex items-center justify-center" aria-hidden>
                <span className="rounded-full bg-black/60 p-3 text-white">
                  <Play className="size-5 fill-current" />
                </span>
              </span>
            )}
            {video && duration && (
              <span className="absolute bottom-2 right-2 rounded bg-black/75 px-1.5 py-0.5 text-xs font-medium text-white">
                {duration}
              </span>
            )}
          </div>
        )}
        <ItemMeta item={item} display={{ ...display, showFavicons: false }} className="mt-2" />
      </div>
    </article>
  );
}
