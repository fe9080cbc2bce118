"use client";

// The reader's header, save button and footer.

import { clsx } from "clsx";
import {
  Bookmark,
  BookmarkCheck,
  ChevronLeft,
  ChevronRight,
  ExternalLink,
  Headphones,
  Languages,
  Pause,
  Loader2,
  type LucideIcon,
} from "lucide-react";
import type { ReactNode } from "react";
import { AppLink } from "@/components/ui/app-link";
import type { Item } from "@/lib/api/records";
import { FeedIcon } from "@/components/ui/feed-icon";
import { readStateSuffix, useReadStateTab } from "@/lib/stores/persisted";

export interface HeaderProps {
  item: Item;
  title: string;
  time: string;
  /** "<n> min read" when the user wants the estimate and the body has words. */
  readingTime: string | null;
  translate: { shown: boolean; label: string; busy: boolean; onPress(): void } | null;
  narrate: { label: string; busy: boolean; playing: boolean; onPress(): void } | null;
}

/** "Translate" or "Listen to article": its icon, or a spinner while the request runs. */
function HeaderButton({
  busy,
  icon: Icon,
  onPress,
  children,
}: {
  busy: boolean;
  icon: LucideIcon;
  onPress(): void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      onClick={onPress}
      disabled={busy}
      className="inline-flex items-center gap-1 rounded-md border border-line px-2 py-1 text-ink hover:bg-surface focus-visible:outline-2 focus-visible:outline-accent disabled:opacity-70"
    >
      {busy ? <Loader2 className="size-4 animate-spin" aria-hidden /> : <Icon className="size-4" aria-hidden />}
      {children}
    </button>
  );
}

export function ReaderHeader({ item, title, time, readingTime, translate, narrate }: HeaderProps) {
  const feed = item.feeds?.[0];
  // Feed and tag links open the list on the read-state tab the user chose last.
  const readTab = useReadStateTab((s) => s.tab);
  const views = (item.platform_metadata?.telegram as { views?: number } | undefined)?.views;
  return (
    <header className="mb-6">
      <h1 className="font-branding text-3xl font-semibold leading-tight text-ink sm:text-4xl">{title}</h1>
      <div className="mt-3 flex flex-wrap items-center gap-x-3 gap-y-2 text-sm text-muted">
        {feed && (
          <span className="inline-flex items-center gap-2">
            <FeedIcon feed={feed} size={20} />
            {item.is_global ? (
              <span className="text-ink">{feed.title}</span>
            ) : (
              <AppLink
                href={`/feeds/${encodeURIComponent(feed.id)}${readStateSuffix(readTab)}`}
                className="text-ink underline-offset-4 hover:underline"
              >
                {feed.title}
              </AppLink>
            )}
          </span>
        )}
        {item.author && item.author !== feed?.title && <span>{item.author}</span>}
        {time && <time dateTime={item.published_at ?? undefined}>{time}</time>}
        {readingTime && <span>{readingTime}</span>}
        {typeof views === "number" && <span>{new Intl.NumberFormat("en-US").format(views)} views</span>}
        {translate?.shown && (
          <HeaderButton busy={translate.busy} icon={Languages} onPress={translate.onPress}>
            {translate.label}
          </HeaderButton>
        )}
        {narrate && (
          <HeaderButton busy={narrate.busy} icon={narrate.playing ? Pause : Headphones} onPress={narrate.onPress}>
            {narrate.label}
          </HeaderButton>
        )}
      </div>
      {(item.tags?.length ?? 0) > 0 && (
        <ul aria-label="Tags" className="mt-3 flex flex-wrap gap-2">
          {item.tags!.map((tag) => (
            <li key={tag.id}>
              <AppLink
                href={`/tags/${encodeURIComponent(tag.id)}${readStateSuffix(readTab)}`}
                className="rounded-full bg-accent/12 px-2.5 py-1 text-xs text-ink hover:bg-accent/20"
              >
                {tag.name}
              </AppLink>
            </li>
          ))}
        </ul>
      )}
    </header>
  );
}

export function SaveButton({ saved, onToggle }: { saved: boolean; onToggle(): void }) {
  const Icon = saved ? BookmarkCheck : Bookmark;
  return (
    <button
      type="button"
      onClick={onToggle}
      aria-pressed={saved}
      className={clsx(
        "inline-flex items-center gap-1.5 rounded-lg border px-3 py-1.5 text-sm font-medium focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent",
        saved ? "border-accent bg-accent/12 text-ink" : "border-line bg-raised text-ink hover:bg-surface",
      )}
    >
      <Icon className="size-4" aria-hidden />
      {saved ? "Unsave" : "Save"}
    </button>
  );
}

const FOOTER_BUTTON =
  "inline-flex items-center gap-1 rounded-lg border border-line px-3 py-2 text-sm text-ink hover:bg-surface focus-visible:outline-2 focus-visible:outline-accent disabled:cursor-not-allowed disabled:opacity-50";

export function ReaderFooter({
  hasPrevious,
  hasNext,
  onPrevious,
  onNext,
  source,
}: {
  hasPrevious: boolean;
  hasNext: boolean;
  onPrevious(): void;
  onNext(): void;
  source: string | null;
}) {
  return (
    <footer className="mt-10 flex items-center justify-between gap-2 border-t border-line pt-4">
      <button type="button" className={FOOTER_BUTTON} disabled={!hasPrevious} onClick={onPrevious}>
        <ChevronLeft className="size-4" aria-hidden /> Previous
      </button>
      {source ? (
        <a href={source} target="_blank" rel="noopener noreferrer" className={FOOTER_BUTTON}>
          <ExternalLink className="size-4" aria-hidden /> Source
        </a>
      ) : (
        <span />
      )}
      <button type="button" className={FOOTER_BUTTON} disabled={!hasNext} onClick={onNext}>
        Next <ChevronRight className="size-4" aria-hidden />
      </button>
    </footer>
  );
}
