"use client";
/* eslint-disable @next/next/no-img-element -- relayed images; a static export has no image optimiser */

// The reader: one item in the form its source calls for, with its header,
// actions, dialogs, keys, similar articles and the way to its neighbours in
// the list it came from. Used full height on its own route and beside a list
// in the split layout.

import { useEffect, useRef, useState, type CSSProperties, type TouchEvent } from "react";
import { useRouter } from "next/navigation";
import dynamic from "next/dynamic";
import { toast } from "@/lib/toast";
import { mutate } from "swr";
import { ArrowUp } from "lucide-react";
import { clsx } from "clsx";
import { usePageTitle } from "@/components/frame/page-title";
import { ActionMenu, type ActionMenuEntry } from "@/components/ui/action-menu";
import { lazyWhenOpen } from "@/components/ui/lazy-when-open";
import { useSession } from "@/lib/auth/session";
import type { Item } from "@/lib/api/records";
import { imageRelayUrl } from "@/lib/image-relay";
import { useNetworkStore } from "@/lib/network/store";
import { safeLinkAddress } from "@/lib/sanitize";
import { patchCache } from "@/lib/api/cache-patch";
import { runOptimistic } from "@/lib/optimistic";
import { usePreferences, PREFERENCES_KEY } from "@/lib/api/preferences";
import { readerFontSizeRem, readerLineHeight, readerSmallFontSizeRem, withDefaults } from "@/lib/preferences";
import { patchPreference, subscribeToOutlet, useItem } from "../api/reader";
import { contentKind, isPlainArticle, isSocialKind, showsLeadImage } from "../lib/content";
import { readingTimeText } from "../lib/reading-time";
import { compactTime } from "../lib/compact-time";
import type { ReaderAction } from "../lib/keys";
import type { NarrationPlayer } from "../lib/narration";
import type { ReadLaterMenu } from "../lib/read-later";
import { neighbours } from "../lib/neighbours";
import { SWIPE_SLIDE_MS, swipeDirection } from "../lib/swipe";
import type { ReaderList } from "../lib/reader-list";
import { translateButtonLabel, translationOffered } from "../lib/translation";
import { markLeftRead, markOpenedRead, useItemActions } from "../hooks/use-item-actions";
import { useNarration } from "../hooks/use-narration";
import { useReaderKeys } from "../hooks/use-reader-keys";
import { useTranslationView } from "../hooks/use-translation-view";
import {
  EpisodeBlock,
  HtmlBody,
  NewsletterFrame,
  PostCard,
  VideoBlock,
  VimeoBlock,
  YouTubeBlock,
} from "./content-blocks";
import type { ReadingPreferences } from "./preferences-dialog";
import { ReaderFooter, ReaderHeader, SaveButton } from "./reader-chrome";
import { BodyPlaceholder, ContentBoundary, ReaderError, ReaderPlaceholder, loadFailure } from "./reader-states";

// The notes, tags and preferences dialogs load when first opened: most readings never open them.
const NotesDialog = lazyWhenOpen(() => import("./notes-dialog").then((m) => m.NotesDialog));
const TagsDialog = lazyWhenOpen(() => import("./tags-dialog").then((m) => m.TagsDialog));
const PreferencesDialog = lazyWhenOpen(() => import("./preferences-dialog").then((m) => m.PreferencesDialog));
// Similar articles are asked for only once the article has stayed a moment and
// show nothing until they arrive: their code loads beside the text, not before it.
const SimilarArticles = dynamic(() => import("./similar-articles").then((m) => m.SimilarArticles), { ssr: false });

export interface ArticleReaderProps {
  itemId: string;
  /** The list the item was opened from, for next/previous and its read state. */
  list?: ReaderList;
  /** Shows another item: in the split pane, or (without it) by going to its address. */
  onSelect?: (id: string) => void;
  /** Escape in the split layout: the pane closes. */
  onClose?: () => void;
  /** The page-wide player narrations are handed to. */
  player?: NarrationPlayer;
  /** The "Send to" entry of the article menu. */
  readLater?: ReadLaterMenu;
  /** On its own route the reader also names the document. */
  variant: "page" | "pane";
}

type OpenDialog = "notes" | "tags" | "preferences" | null;

/** An entry of the "Article actions" menu, left out where it does not apply. */
type ReaderMenuEntry = ActionMenuEntry & { hidden?: boolean };

function articleAddress(id: string, surface: string | null): string {
  return `/articles/${encodeURIComponent(id)}${surface ? `?surface=${encodeURIComponent(surface)}` : ""}`;
}

function currentSurface(): string | null {
  return typeof window === "undefined" ? null : new URLSearchParams(window.location.search).get("surface");
}

export function ArticleReader({ itemId, list, onSelect, onClose, player, readLater, variant }: ArticleReaderProps) {
  const router = useRouter();
  const { data: session } = useSession();
  const { data: preferenceRecord } = usePreferences(Boolean(session?.user));
  const preferences = withDefaults(preferenceRecord);
  const offline = useNetworkStore((s) => s.isOnline === false);
  // The list's copy paints at once; the fetched record, which may add the
  // content and more, replaces it when it arrives.
  const { data: item, error, isLoading, partial, mutate: refetch } = useItem(itemId, list?.item(itemId));
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const [scrolledFar, setScrolledFar] = useState(false);
  const scroller = useRef<HTMLDivElement>(null);
  const moving = useRef(false);
  const lastShown = useRef<string | null>(null);
  const touchStart = useRef<{ x: number; y: number } | null>(null);
  const slideTimer = useRef<number | null>(null);
  const [slide, setSlide] = useState<"next" | "previous" | null>(null);

  usePageTitle(variant === "page" ? (isLoading && !item ? "Loading..." : item?.title || "Article") : null);

  // Another item: dialogs close, a pending slide is dropped, the view starts at the top.
  useEffect(() => {
    setDialog(null);
    setSlide(null);
    if (slideTimer.current !== null) window.clearTimeout(slideTimer.current);
    slideTimer.current = null;
    scroller.current?.scrollTo({ top: 0 });
  }, [itemId]);
  useEffect(
    () => () => {
      if (slideTimer.current !== null) window.clearTimeout(slideTimer.current);
    },
    [],
  );

  useEffect(() => {
    if (!item || item.id === lastShown.current) return;
    lastShown.current = item.id;
    markOpenedRead(item, list);
  }, [item, list]);

  const kind = item ? contentKind(item) : "article";
  const plain = item ? isPlainArticle(item) : false;
  const global = Boolean(item?.is_global);
  const offered = item
    ? translationOffered({ plain, global, language: item.language, userLanguage: preferences.resolved_language })
    : false;
  const translation = useTranslationView(item?.id ?? null, preferences.resolved_language, offered);
  const fullContent = Boolean(item?.prefers_full_content);
  const narrationOffered = plain && !global;
  const narration = useNarration(
    item,
    {
      language: translation.showing ? preferences.resolved_language : null,
      surface: fullContent ? "full_content" : "content",
    },
    narrationOffered,
    player,
  );
  const actions = useItemActions(item, list);

  const place = item && list ? neighbours(list.ids, item.id, list.hasMore) : null;

  const open = (id: string) => {
    if (onSelect) onSelect(id);
    else router.push(articleAddress(id, currentSurface()));
  };

  const move = async (direction: "next" | "previous") => {
    if (!item || !list || !place || moving.current) return;
    if (direction === "previous" ? !place.hasPrevious : !place.hasNext) return;
    moving.current = true;
    try {
      markLeftRead(item, list);
      let target = direction === "previous" ? place.previousId : place.nextId;
      if (direction === "next" && place.needsPage) {
        try {
          const ids = await list.loadMore();
          target = ids[ids.indexOf(item.id) + 1] ?? null;
        } catch {
          target = null;
        }
        if (!target) {
          toast.error("Failed to load next article");
          return;
        }
      }
      if (target) open(target);
    } finally {
      moving.current = false;
    }
  };

  const source = safeLinkAddress(item?.canonical_url);
  const openSource = () => {
    if (source) window.open(source, "_blank", "noopener,noreferrer");
  };

  const toggleFullContent = async () => {
    if (await actions.toggleFullContent()) {
      translation.reset();
      if (item)
        void mutate((key) => typeof key === "string" && key.startsWith(`/items/${encodeURIComponent(item.id)}/tts`));
    }
  };

  const onAction = (action: ReaderAction) => {
    switch (action) {
      case "next":
      case "previous":
        void move(action);
        break;
      case "source":
        openSource();
        break;
      case "save":
        actions.toggleSaved();
        break;
      case "tags":
        setDialog("tags");
        break;
      case "notes":
        setDialog("notes");
        break;
      case "fullContent":
        if (!isSocialKind(kind)) void toggleFullContent();
        break;
      case "translate":
        if (!translation.hidden) void translation.press();
        break;
      case "preferences":
        setDialog("preferences");
        break;
    }
  };

  useReaderKeys({
    enabled: true,
    // The list's copy is enough to move on from, so keys work before the full record is in.
    busy: !item,
    global,
    translationOffered: offered && !translation.hidden,
    onAction,
    onEscape: onClose,
  });

  const changePreference = (field: keyof ReadingPreferences, value: string) =>
    void runOptimistic({
      apply: () =>
        patchCache<Record<string, unknown>>(
          (key) => key === PREFERENCES_KEY,
          (record) => ({ ...record, [field]: value }),
        ),
      send: () => patchPreference(field, value),
      onSuccess: (answer) => void mutate(PREFERENCES_KEY, answer, { revalidate: false }),
      failure: "Failed to update preference",
    });

  const onTouchStart = (event: TouchEvent) => {
    const touch = event.touches[0];
    touchStart.current = event.touches.length === 1 && touch ? { x: touch.clientX, y: touch.clientY } : null;
  };
  const onTouchEnd = (event: TouchEvent) => {
    const start = touchStart.current;
    const touch = event.changedTouches[0];
    touchStart.current = null;
    if (!start || !touch || slideTimer.current !== null) return;
    const direction = swipeDirection(touch.clientX - start.x, touch.clientY - start.y);
    if (!direction || !(direction === "next" ? place?.hasNext : place?.hasPrevious)) return;
    setSlide(direction);
    slideTimer.current = window.setTimeout(() => {
      slideTimer.current = null;
      setSlide(null);
      void move(direction);
    }, SWIPE_SLIDE_MS);
  };

  const onScroll = () => {
    const el = scroller.current;
    if (!el) return;
    const scrollable = el.scrollHeight - el.clientHeight;
    setScrolledFar(scrollable > 0 && el.scrollTop > scrollable * 0.15);
  };

  if (!item || (partial && error)) {
    if (error) return <ReaderError failure={loadFailure(error, offline)} onRetry={() => void refetch()} />;
    return <ReaderPlaceholder />;
  }

  const shown: Item = translation.translation
    ? {
        ...item,
        title: translation.translation.title ?? item.title,
        content: translation.translation.body ?? item.content,
        ai_summary: translation.translation.summary ?? item.ai_summary,
      }
    : item;
  const title = shown.title || "Untitled";
  const social = isSocialKind(kind);
  const style = {
    "--reader-size": `${readerFontSizeRem(preferenceRecord?.font_size)}rem`,
    "--reader-small": `${readerSmallFontSizeRem(preferenceRecord?.font_size)}rem`,
    lineHeight: readerLineHeight(preferences.font_spacing),
  } as CSSProperties;

  const sendTo = global ? null : (readLater?.entry(item) ?? null);
  const feed = item.feeds?.[0];
  const menu: ReaderMenuEntry[] = [
    { id: "preferences", label: "Preferences", onSelect: () => setDialog("preferences") },
    {
      id: "full-content",
      label: fullContent ? "Show feed content" : "Show full content",
      onSelect: () => void toggleFullContent(),
      hidden: social || global,
    },
    { id: "tags", label: "Tags", onSelect: () => setDialog("tags"), hidden: global },
    { id: "note", label: "Note", onSelect: () => setDialog("notes"), hidden: global },
    { id: "source", label: "Open source", onSelect: openSource, hidden: !source },
    ...(sendTo ? [sendTo] : []),
    {
      id: "subscribe",
      label: `Subscribe to ${feed?.title ?? "feed"}`,
      hidden: !global || !feed,
      onSelect: () =>
        void subscribeToOutlet(feed!.id).then(
          (answer) => {
            toast.success(answer?.message ?? `Subscribed to ${feed?.title ?? "feed"}`);
            void mutate("/sidebar");
          },
          (err: Error) => toast.error(err.message || "Failed to subscribe to feed"),
        ),
    },
  ];

  const body = (() => {
    if (partial && item.content === undefined) return <BodyPlaceholder />;
    switch (kind) {
      case "newsletter":
        return (
          <NewsletterFrame
            html={item.content ?? ""}
            baseUrl={item.canonical_url}
            title={`Newsletter issue: ${title}`}
          />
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
        return (
          <ArticleBody
            item={shown}
            showSummary={preferences.show_ai_summaries}
            truncated={Boolean(translation.translation?.truncated)}
          />
        );
    }
  })();

  return (
    <div
      ref={scroller}
      onScroll={onScroll}
      onTouchStart={onTouchStart}
      onTouchEnd={onTouchEnd}
      className="relative h-full overflow-y-auto"
      data-reader={variant}
    >
      <article
        aria-label={title}
        className={clsx(
          "reading-font mx-auto w-full max-w-3xl px-4 pb-16 pt-6 transition-[transform,opacity] duration-200 sm:px-8",
          slide === "next" && "-translate-x-8 opacity-40",
          slide === "previous" && "translate-x-8 opacity-40",
        )}
        style={style}
      >
        <div className="sticky top-0 z-10 mb-2 flex items-center justify-end gap-2 bg-canvas py-2">
          {!global && <SaveButton saved={item.is_saved} onToggle={actions.toggleSaved} />}
          <ActionMenu
            label="Article actions"
            groups={[menu.filter((entry) => !entry.hidden)]}
            triggerClassName="rounded-lg p-2 text-ink hover:bg-surface focus-visible:outline-2 focus-visible:outline-accent"
          />
        </div>
        {!social && (
          <ReaderHeader
            item={shown}
            title={title}
            time={compactTime(item.published_at, new Date(), preferences.time_format)}
            readingTime={
              // While only the list's copy is here the body is not: no estimate from its excerpt.
              plain && !partial && preferences.estimated_reading_time
                ? readingTimeText(shown.content ?? shown.summary)
                : null
            }
            translate={
              offered && !translation.hidden
                ? {
                    shown: true,
                    label: translateButtonLabel({
                      busy: translation.pending,
                      showingTranslation: translation.showing,
                      language: item.language,
                    }),
                    busy: translation.pending,
                    onPress: () => void translation.press(),
                  }
                : null
            }
            narrate={
              narrationOffered
                ? {
                    label: narration.playing
                      ? "Pause narration"
                      : narration.waiting
                        ? "Generating audio"
                        : "Listen to article",
                    busy: narration.waiting,
                    playing: narration.playing,
                    onPress: () => void narration.press(),
                  }
                : null
            }
          />
        )}
        {translation.failed && (
          <div role="alert" className="mb-4 flex items-center gap-3 rounded-lg border border-line p-3 text-sm">
            Translation failed
            <button
              type="button"
              className="text-accent underline-offset-4 hover:underline"
              onClick={() => void translation.press()}
            >
              Retry
            </button>
          </div>
        )}
        {narration.failed && (
          <div role="alert" className="mb-4 flex items-center gap-3 rounded-lg border border-line p-3 text-sm">
            Audio narration failed
            <button
              type="button"
              className="text-accent underline-offset-4 hover:underline"
              onClick={() => void narration.press()}
            >
              Retry
            </button>
          </div>
        )}
        {item.notes && !global && (
          <aside
            aria-label="Your notes"
            className="mb-6 whitespace-pre-wrap rounded-lg border border-line bg-surface p-3 text-[length:var(--reader-small)]"
          >
            {item.notes}
          </aside>
        )}
        <div className="text-[length:var(--reader-size)]">
          <ContentBoundary resetKey={`${item.id}:${kind}:${translation.showing}`}>{body}</ContentBoundary>
        </div>
        {plain && !partial && preferences.show_similar_articles && (
          <SimilarArticles
            itemId={item.id}
            list={list}
            hrefFor={(id) => articleAddress(id, "similar")}
            onOpen={(id) => (onSelect ? onSelect(id) : router.push(articleAddress(id, "similar")))}
          />
        )}
        <ReaderFooter
          hasPrevious={Boolean(place?.hasPrevious)}
          hasNext={Boolean(place?.hasNext)}
          onPrevious={() => void move("previous")}
          onNext={() => void move("next")}
          source={source}
        />
      </article>
      {scrolledFar && (
        <button
          type="button"
          onClick={() => scroller.current?.scrollTo({ top: 0, behavior: "smooth" })}
          className="sticky bottom-4 left-full mr-4 inline-flex items-center gap-1 rounded-full border border-line bg-raised px-3 py-2 text-sm text-ink shadow focus-visible:outline-2 focus-visible:outline-accent"
        >
          <ArrowUp className="size-4" aria-hidden /> Scroll to top
        </button>
      )}
      <NotesDialog
        open={dialog === "notes"}
        onOpenChange={(next) => setDialog(next ? "notes" : null)}
        notes={item.notes}
        onSave={(text) => {
          setDialog(null);
          actions.saveNotes(text);
        }}
      />
      <TagsDialog
        open={dialog === "tags"}
        onOpenChange={(next) => setDialog(next ? "tags" : null)}
        tags={item.tags}
        suggested={item.suggested_tags as string[] | undefined}
        onSave={async (choices) => {
          if (await actions.saveTags(choices)) setDialog(null);
        }}
      />
      <PreferencesDialog
        open={dialog === "preferences"}
        onOpenChange={(next) => setDialog(next ? "preferences" : null)}
        values={{
          font_family: preferences.font_family,
          font_size: preferences.font_size,
          font_spacing: preferences.font_spacing,
        }}
        onChange={changePreference}
      />
    </div>
  );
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
