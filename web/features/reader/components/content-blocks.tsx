"use client";
/* eslint-disable @next/next/no-img-element -- relayed images; a static export has no image optimiser */

// The forms an item's content takes in the reader, one component per kind.

import { useMemo, useState, type ReactNode } from "react";
import useSWR from "swr";
import { Play, ExternalLink } from "lucide-react";
import { Artwork } from "@/components/ui/artwork";
import { Button, buttonClass } from "@/components/ui/button";
import { PostAttachment } from "@/components/ui/post-attachment";
import { SkipButton } from "@/components/ui/skip-button";
import type { Item } from "@/lib/api/records";
import { fetchPreview, imageRelayUrl, unfurlUrl, type LinkPreview } from "@/lib/image-relay";
import { newsletterDocument, safeLinkAddress, sanitizeHtml } from "@/lib/sanitize";
import { platformData, telegramPreviewAddress, vimeoId, youtubeId, type SocialPlatform } from "../lib/content";
import styles from "./article-body.module.css";

/** Sanitised remote HTML, shown in the reading font. */
export function HtmlBody({ html, baseUrl, className }: { html: string; baseUrl?: string | null; className?: string }) {
  const clean = useMemo(() => sanitizeHtml(html, { baseUrl }), [html, baseUrl]);
  return (
    <div
      data-remote-content
      className={`${styles.body} ${className ?? ""}`}
      dangerouslySetInnerHTML={{ __html: clean }}
    />
  );
}

/**
 * A newsletter issue as it was sent, in a frame that may run no script and
 * has no origin of its own: it can never reach the page or the program.
 * Links open in a new window, which the program hands to the browser.
 */
export function NewsletterFrame({ html, baseUrl, title }: { html: string; baseUrl?: string | null; title: string }) {
  const doc = useMemo(() => newsletterDocument(html, { baseUrl, origin: window.location.origin }), [html, baseUrl]);
  return (
    <iframe
      title={title}
      srcDoc={doc}
      sandbox="allow-popups allow-popups-to-escape-sandbox"
      referrerPolicy="no-referrer"
      className="h-[75dvh] w-full rounded-lg border border-line bg-white"
    />
  );
}

function formatDuration(seconds: number | null | undefined): string | null {
  if (!seconds || !Number.isFinite(seconds) || seconds <= 0) return null;
  const s = Math.floor(seconds);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const rest = String(s % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${rest}` : `${m}:${rest}`;
}

/** An episode: artwork, the player's controls and the show notes. */
export function EpisodeBlock({
  item,
  onPlay,
  onSkip,
}: {
  item: Item;
  onPlay?: (item: Item) => void;
  onSkip?: (seconds: number) => void;
}) {
  const chapters = Array.isArray(item.chapters) ? item.chapters : [];
  return (
    <section aria-label="Episode" className="flex flex-col gap-4">
      <div className="flex items-center gap-4">
        <Artwork
          address={(item.artwork_url as string | undefined) ?? item.media_url ?? item.feeds?.[0]?.avatar_url}
          size={128}
          className="size-32 rounded-lg"
        />
        <div className="flex flex-col gap-2">
          <div className="flex items-center gap-2">
            <SkipButton
              direction="back"
              onSkip={(seconds) => onSkip?.(seconds)}
              disabled={!onSkip}
              className={buttonClass("secondary")}
              iconClassName="size-4"
            />
            <Button aria-label="Play" onClick={() => onPlay?.(item)} disabled={!onPlay || !item.audio_url}>
              <Play className="size-4" aria-hidden /> Play
            </Button>
            <SkipButton
              direction="forward"
              onSkip={(seconds) => onSkip?.(seconds)}
              disabled={!onSkip}
              className={buttonClass("secondary")}
              iconClassName="size-4"
            />
          </div>
          {formatDuration(item.duration_seconds) && (
            <span className="text-sm text-muted">{formatDuration(item.duration_seconds)}</span>
          )}
        </div>
      </div>
      {chapters.length > 0 && (
        <ol aria-label="Chapters" className="text-sm">
          {chapters.map((chapter, index) => (
            <li key={index} className="flex gap-3 py-0.5">
              <span className="tabular-nums text-muted">{formatDuration(chapter.start_time) ?? "0:00"}</span>
              {chapter.title}
            </li>
          ))}
        </ol>
      )}
      {item.content || item.summary ? (
        <HtmlBody html={item.content || item.summary || ""} baseUrl={item.canonical_url} />
      ) : null}
    </section>
  );
}

/** A link preview through the relay, kept five minutes and tried twice; none on failure. */
function usePreview(address: string | null) {
  return useSWR<LinkPreview>(unfurlUrl(address), fetchPreview, {
    dedupingInterval: 300_000,
    onErrorRetry: (_error, _key, _config, revalidate, options) => {
      if (options.retryCount <= 1) window.setTimeout(() => void revalidate(options), 1000);
    },
  });
}

/**
 * A video from an allowed embed host. Nothing loads from the host until the
 * user starts the video: until then the poster comes through the image relay.
 */
function EmbeddedVideo({
  title,
  poster,
  embed,
  duration,
}: {
  title: string;
  poster: string | null;
  embed: string;
  duration?: number | null;
}) {
  const [playing, setPlaying] = useState(false);
  // A poster the relay cannot fetch leaves the black frame, not a broken-image mark.
  const [failedPoster, setFailedPoster] = useState<string | null>(null);
  if (playing) {
    return (
      <iframe
        title={title}
        src={embed}
        allow="autoplay; encrypted-media; fullscreen; picture-in-picture"
        sandbox="allow-scripts allow-same-origin allow-presentation allow-popups"
        referrerPolicy="strict-origin-when-cross-origin"
        className="aspect-video w-full rounded-lg border-0 bg-black"
      />
    );
  }
  return (
    <button
      type="button"
      onClick={() => setPlaying(true)}
      aria-label={`Play video: ${title}`}
      className="group relative block aspect-video w-full overflow-hidden rounded-lg bg-black focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent"
    >
      {poster && poster !== failedPoster && (
        <img
          src={poster}
          alt=""
          onError={() => setFailedPoster(poster)}
          className="size-full object-cover opacity-90"
        />
      )}
      <span className="absolute inset-0 flex items-center justify-center">
        <span className="rounded-full bg-black/70 p-4 text-white group-hover:bg-black/85">
          <Play className="size-8" aria-hidden />
        </span>
      </span>
      {formatDuration(duration) && (
        <span className="absolute bottom-2 right-2 rounded bg-black/75 px-1.5 py-0.5 text-xs text-white">
          {formatDuration(duration)}
        </span>
      )}
    </button>
  );
}

function WatchLink({ href, children }: { href: string; children: ReactNode }) {
  return (
    <a
      href={href}
      target="_blank"
      rel="noopener noreferrer"
      className="mt-2 inline-flex items-center gap-1 text-sm text-accent underline-offset-4 hover:underline"
    >
      {children}
    </a>
  );
}

export function YouTubeBlock({ item }: { item: Item }) {
  const id = youtubeId(item);
  if (!id) return null;
  return (
    <div>
      <EmbeddedVideo
        title={item.title ?? "Video"}
        poster={imageRelayUrl(`https://i.ytimg.com/vi/${id}/hqdefault.jpg`)}
        embed={`https://www.youtube-nocookie.com/embed/${id}?autoplay=1`}
      />
      <WatchLink href={`https://www.youtube.com/watch?v=${id}`}>Watch on YouTube →</WatchLink>
    </div>
  );
}

export function VimeoBlock({ item }: { item: Item }) {
  const id = vimeoId(item);
  const player = id ? `https://player.vimeo.com/video/${id}` : null;
  const { data: preview } = usePreview(player);
  if (!id || !player) return null;
  return (
    <div>
      <EmbeddedVideo
        title={preview?.title ?? item.title ?? "Video"}
        poster={imageRelayUrl(preview?.art ?? null)}
        embed={`${player}?autoplay=1&dnt=1`}
        duration={preview?.duration}
      />
      <WatchLink href={`https://vimeo.com/${id}`}>Watch on Vimeo →</WatchLink>
    </div>
  );
}

export function VideoBlock({ item }: { item: Item }) {
  const address = safeLinkAddress(String(platformData(item, "video").video_url ?? ""));
  if (!address || address.startsWith("mailto:")) return null;
  return (
    <video
      controls
      preload="none"
      src={address}
      poster={imageRelayUrl(item.media_url) ?? undefined}
      className="aspect-video w-full rounded-lg bg-black"
      aria-label={item.title ?? "Video"}
    />
  );
}

function text(value: unknown): string | null {
  return typeof value === "string" && value.trim() ? value : null;
}

/** The handle as the platform writes it: Mastodon's with its instance, Bluesky's unless it is a "did:". */
export function postHandle(platform: SocialPlatform, data: Record<string, unknown>): string | null {
  const handle = text(data.handle) ?? text(data.username) ?? text(data.channel);
  if (!handle) return null;
  const bare = handle.replace(/^@/, "");
  if (platform === "mastodon") {
    const instance = text(data.instance);
    return instance && !bare.includes("@") ? `@${bare}@${instance}` : `@${bare}`;
  }
  if (platform === "bluesky") return bare.startsWith("did:") ? null : `@${bare}`;
  return `@${bare}`;
}

interface Media {
  url?: string;
  type?: string;
  alt?: string;
}

/** A social post: author, handle, body, photos, quoted post or link card, reply-to and channel link. */
export function PostCard({ item, platform }: { item: Item; platform: SocialPlatform }) {
  const data = platformData(item, platform);
  const author = text(data.display_name) ?? text(data.author) ?? item.author ?? item.feeds?.[0]?.title ?? null;
  const handle = postHandle(platform, data);
  const avatar = imageRelayUrl(text(data.avatar_url) ?? item.feeds?.[0]?.avatar_url ?? null);
  // A Telegram post's photos may come only with its page's preview.
  const { data: preview } = usePreview(platform === "telegram" ? telegramPreviewAddress(item) : null);
  const listed =
    Array.isArray(data.media) && data.media.length > 0 ? (data.media as Media[]) : ((preview?.media ?? []) as Media[]);
  const media = listed.filter((m) => !m.type || m.type === "photo" || m.type === "image");
  const replyTo = text(data.reply_to);
  const channel = safeLinkAddress(text(data.channel_url) ?? text(data.profile_url));
  const body = item.content || item.summary || "";
  return (
    <article aria-label={`Post by ${author ?? "unknown"}`} className="rounded-xl border border-line bg-raised p-4">
      <header className="mb-3 flex items-center gap-3">
        {avatar ? (
          <img src={avatar} alt="" width={40} height={40} className="size-10 rounded-full object-cover" />
        ) : (
          <div className="size-10 rounded-full bg-surface" aria-hidden />
        )}
        <div className="min-w-0">
          <div className="truncate font-semibold">{author}</div>
          {handle && <div className="truncate text-sm text-muted">{handle}</div>}
        </div>
      </header>
      {replyTo && <p className="mb-2 text-sm text-muted">Replying to {replyTo}</p>}
      {body && <HtmlBody html={body} baseUrl={item.canonical_url} />}
      {media.length > 0 && (
        <div className="mt-3 grid grid-cols-2 gap-2">
          {media.map((m, index) => {
            const src = imageRelayUrl(m.url ?? null);
            return src ? (
              <img key={index} src={src} alt={m.alt ?? ""} className="w-full rounded-lg object-cover" />
            ) : null;
          })}
        </div>
      )}
      <PostAttachment data={data} />
      {channel && (
        <a
          href={channel}
          target="_blank"
          rel="noopener noreferrer"
          className="mt-3 inline-flex items-center gap-1 text-sm text-accent underline-offset-4 hover:underline"
        >
          <ExternalLink className="size-3.5" aria-hidden /> {platform === "telegram" ? "Open channel" : "Open profile"}
        </a>
      )}
    </article>
  );
}
