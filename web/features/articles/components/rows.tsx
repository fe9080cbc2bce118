"use client";

// The four layouts of a list item.

import { clsx } from "clsx";
import { Play } from "lucide-react";
import type { Item } from "@/lib/api/records";
import { FeedIcon } from "@/components/ui/feed-icon";
import { PostAttachment } from "@/components/ui/post-attachment";
import { ChooseBox, ItemMeta, ItemTitle, RelayedImage, Summary, rowFrame, titleOf, type RowProps } from "./item-parts";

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
      {/* Cards without a picture keep the band, with the feed's icon, so titles in a row of cards line up. */}
      {display.showThumbnails &&
        (item.media_url || !item.feeds?.[0] ? (
          <RelayedImage address={item.media_url} className="h-36 w-full" />
        ) : (
          <div className="flex h-36 w-full items-center justify-center bg-surface" aria-hidden>
            <FeedIcon feed={item.feeds[0]} size={32} className="rounded-md" />
          </div>
        ))}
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

/** The platform entry of a post (Mastodon, Bluesky or Telegram), if any. */
function postMeta(item: Item): { platform: "mastodon" | "bluesky" | "telegram"; meta: Meta } | null {
  const all = item.platform_metadata ?? {};
  for (const platform of ["mastodon", "bluesky", "telegram"] as const) {
    const meta = all[platform];
    if (meta && typeof meta === "object") return { platform, meta: meta as Meta };
  }
  return null;
}

/** The handle a social post shows for its author, by platform. */
export function socialHandle(item: Item): string | null {
  const post = postMeta(item);
  if (!post) return null;
  const { platform, meta } = post;
  if (platform === "mastodon") {
    const user = text(meta.handle)?.replace(/^@/, "").split("@")[0];
    const instance = text(meta.instance);
    if (!user) return null;
    return instance ? `@${user}@${instance}` : `@${user}`;
  }
  if (platform === "bluesky") {
    const handle = text(meta.handle)?.replace(/^@/, "");
    return handle && !handle.startsWith("did:") ? `@${handle}` : null;
  }
  const channel = text(meta.channel)?.replace(/^@/, "");
  return channel ? `@${channel}` : null;
}

/** The photos a post carries, at most four. */
function postPhotos(item: Item): string[] {
  const media = postMeta(item)?.meta.media;
  const photos = Array.isArray(media)
    ? media.flatMap((m) =>
        m && typeof m === "object" && (m as Meta).type !== "video" && text((m as Meta).url)
          ? [text((m as Meta).url)!]
          : [],
      )
    : [];
  if (photos.length === 0 && item.media_url) photos.push(item.media_url);
  return photos.slice(0, 4);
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
  const post = postMeta(item)?.meta;
  const video = Boolean(meta.youtube || meta.vimeo);
  const name = text(post?.display_name) ?? feed?.title ?? text(item.author) ?? "";
  const avatar = { ...feed, title: name, avatar_url: text(post?.avatar_url) ?? feed?.avatar_url };
  const handle = socialHandle(item);
  const duration = durationText(item.duration_seconds);
  const photos = display.showThumbnails ? (video ? (item.media_url ? [item.media_url] : []) : postPhotos(item)) : [];
  return (
    <article className={clsx(rowFrame(props.current, props.chosen), "items-start py-4")}>
      {props.selectionMode && <ChooseBox {...props} />}
      <FeedIcon feed={avatar} size={40} className="rounded-full" />
      <div className="min-w-0 flex-1">
        <div className="flex min-w-0 items-baseline gap-1.5 text-sm">
          <span className="truncate font-semibold text-ink">{name}</span>
          {handle && <span className="truncate text-muted">{handle}</span>}
        </div>
        {post ? (
          // A post has no title of its own: its text is the link to it.
          <ItemTitle {...props} className="mt-0.5 line-clamp-4 text-[0.9375rem] font-normal">
            {text(item.summary) ?? titleOf(item)}
          </ItemTitle>
        ) : (
          <>
            <ItemTitle {...props} className="line-clamp-2 text-[0.9375rem]" />
            <Summary item={item} lines={3} className="mt-1" />
          </>
        )}
        {photos.length > 0 && (
          <div
            className={clsx(
              "relative mt-2 grid max-w-md gap-1 overflow-hidden rounded-xl border border-line",
              photos.length > 1 && "grid-cols-2",
            )}
          >
            {photos.map((photo) => (
              <RelayedImage key={photo} address={photo} className="aspect-video w-full" />
            ))}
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
        {post && <PostAttachment data={post} compact />}
        <ItemMeta item={item} display={{ ...display, showFavicons: false }} className="mt-2" />
      </div>
    </article>
  );
}
