"use client";
/* eslint-disable @next/next/no-img-element -- relayed images; a static export has no image optimiser */

// The reader's body in the form its content kind calls for: a newsletter's
// own document, an episode, a video, a social post, or a plain article.

import type { Item } from "@/lib/api/records";
import { imageRelayUrl } from "@/lib/image-relay";
import { showsLeadImage, type ContentKind } from "../lib/content";
import type { NarrationPlayer } from "../lib/narration";
import {
  EpisodeBlock,
  HtmlBody,
  NewsletterFrame,
  PostCard,
  VideoBlock,
  VimeoBlock,
  YouTubeBlock,
} from "./content-blocks";
import { BodyPlaceholder } from "./reader-states";

export interface ReaderBodyProps {
  kind: ContentKind;
  /** The item as fetched. */
  item: Item;
  /** The item as shown: its translation when one is on screen. */
  shown: Item;
  title: string;
  /** Only the list's copy is here yet, which may lack the content. */
  partial: boolean;
  showSummary: boolean;
  truncated: boolean;
  player?: NarrationPlayer;
}

export function ReaderBody({ kind, item, shown, title, partial, showSummary, truncated, player }: ReaderBodyProps) {
  if (partial && item.content === undefined) return <BodyPlaceholder />;
  switch (kind) {
    case "newsletter":
      return (
        <NewsletterFrame html={item.content ?? ""} baseUrl={item.canonical_url} title={`Newsletter issue: ${title}`} />
      );
    case "episode":
      return <EpisodeBlock item={item} onPlay={player?.playEpisode} onSkip={player?.skip} />;
    case "youtube":
      return <YouTubeBlock item={item} />;
    case "vimeo":
      return <VimeoBlock item={item} />;
    case "video":
      return <VideoBlock item={item} />;
    case "telegram":
    case "mastodon":
    case "bluesky":
      return <PostCard item={item} platform={kind} />;
    default:
      return <ArticleBody item={shown} showSummary={showSummary} truncated={truncated} />;
  }
}

/** A plain article: the AI summary, the lead image, then the body or what stands in for it. */
function ArticleBody({ item, showSummary, truncated }: { item: Item; showSummary: boolean; truncated: boolean }) {
  const lead = showsLeadImage(item, item.content) ? imageRelayUrl(item.media_url) : null;
  return (
    <>
      {showSummary && item.ai_summary && (
        <section
          aria-label="AI summary"
          className="mb-6 rounded-lg border border-line bg-surface p-4 text-[length:var(--reader-small)]"
        >
          <div className="mb-1 font-semibold">AI summary</div>
          <p>{item.ai_summary}</p>
        </section>
      )}
      {lead && <img src={lead} alt="" width={896} className="mb-6 w-full max-w-[896px] rounded-lg" />}
      {truncated && (
        <p className="mb-4 text-[length:var(--reader-small)] text-muted">
          Translated partially; the article exceeds the translation limit.
        </p>
      )}
      {item.content ? (
        <HtmlBody html={item.content} baseUrl={item.canonical_url} />
      ) : item.summary ? (
        <HtmlBody html={item.summary} baseUrl={item.canonical_url} />
      ) : (
        <p className="text-muted">No content available</p>
      )}
    </>
  );
}
