"use client";

// The reader: one item in the form its source calls for, with its header,
// actions, dialogs, keys, similar articles and the way to its neighbours in
// the list it came from. Used full height on its own route and beside a list
// in the split layout.

import { useEffect, useRef, useState, type CSSProperties } from "react";
import { useRouter } from "next/navigation";
import dynamic from "next/dynamic";
import { ArrowUp } from "lucide-react";
import { clsx } from "clsx";
import { usePageTitle } from "@/components/frame/page-title";
import { useSession } from "@/lib/auth/session";
import type { Item } from "@/lib/api/records";
import { useNetworkStore } from "@/lib/network/store";
import { usePreferences } from "@/lib/api/preferences";
import { readerFontSizeRem, readerLineHeight, readerSmallFontSizeRem, withDefaults } from "@/lib/preferences";
import { useItem } from "../api/reader";
import { articleAddress } from "../lib/article-address";
import { contentKind, isPlainArticle, isSocialKind } from "../lib/content";
import type { NarrationPlayer } from "../lib/narration";
import type { ReadLaterMenu } from "../lib/read-later";
import type { ReaderList } from "../lib/reader-list";
import { translationOffered, type Translation } from "../lib/translation";
import { markOpenedRead, useItemActions } from "../hooks/use-item-actions";
import { useListMoves } from "../hooks/use-list-moves";
import { useNarration } from "../hooks/use-narration";
import { useReaderCommands } from "../hooks/use-reader-commands";
import { useSwipe } from "../hooks/use-swipe";
import { useTranslationView } from "../hooks/use-translation-view";
import { ReaderFooter } from "./reader-chrome";
import { ReaderContent } from "./reader-content";
import { ReaderDialogs, type OpenDialog } from "./reader-dialogs";
import { ReaderError, ReaderPlaceholder, loadFailure } from "./reader-states";
import { ReaderToolbar } from "./reader-toolbar";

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

/** The item as shown: the translation's title, body and summary laid over the item's own. */
function translated(item: Item, translation: Translation | undefined): Item {
  if (!translation) return item;
  return {
    ...item,
    title: translation.title ?? item.title,
    content: translation.body ?? item.content,
    ai_summary: translation.summary ?? item.ai_summary,
  };
}

/** The text size and line height the reader's blocks take from its box. */
function readerStyle(fontSize: string | undefined, spacing: string): CSSProperties {
  return {
    "--reader-size": `${readerFontSizeRem(fontSize)}rem`,
    "--reader-small": `${readerSmallFontSizeRem(fontSize)}rem`,
    lineHeight: readerLineHeight(spacing),
  } as CSSProperties;
}

/** Past the first part of the text, the way back to the top is offered. */
function isScrolledFar(element: HTMLElement | null): boolean {
  if (!element) return false;
  const scrollable = element.scrollHeight - element.clientHeight;
  return scrollable > 0 && element.scrollTop > scrollable * 0.15;
}

function ScrollToTop({ onPress }: { onPress(): void }) {
  return (
    <button
      type="button"
      onClick={onPress}
      className="sticky bottom-4 left-full mr-4 inline-flex items-center gap-1 rounded-full border border-line bg-raised px-3 py-2 text-sm text-ink shadow focus-visible:outline-2 focus-visible:outline-accent"
    >
      <ArrowUp className="size-4" aria-hidden /> Scroll to top
    </button>
  );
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
  const lastShown = useRef<string | null>(null);

  usePageTitle(variant === "page" ? (isLoading && !item ? "Loading..." : item?.title || "Article") : null);

  // Another item: dialogs close and the view starts at the top.
  useEffect(() => {
    setDialog(null);
    scroller.current?.scrollTo({ top: 0 });
  }, [itemId]);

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
  const { place, move } = useListMoves(item, list, onSelect);
  const swipe = useSwipe(
    itemId,
    (direction) => Boolean(direction === "next" ? place?.hasNext : place?.hasPrevious),
    (direction) => void move(direction),
  );

  const { source, openSource, toggleFullContent } = useReaderCommands({
    item,
    kind,
    global,
    translationOffered: offered,
    translation,
    actions,
    move,
    openDialog: setDialog,
    onEscape: onClose,
  });

  if (!item || (partial && error)) {
    if (error) return <ReaderError failure={loadFailure(error, offline)} onRetry={() => void refetch()} />;
    return <ReaderPlaceholder />;
  }

  const shown = translated(item, translation.translation);
  const title = shown.title || "Untitled";
  return (
    <div
      ref={scroller}
      onScroll={() => setScrolledFar(isScrolledFar(scroller.current))}
      {...swipe.handlers}
      className="relative h-full overflow-y-auto"
      data-reader={variant}
    >
      <article
        aria-label={title}
        className={clsx(
          "reading-font mx-auto w-full max-w-3xl px-4 pb-16 pt-6 transition-[transform,opacity] duration-200 sm:px-8",
          swipe.slide === "next" && "-translate-x-8 opacity-40",
          swipe.slide === "previous" && "translate-x-8 opacity-40",
        )}
        style={readerStyle(preferenceRecord?.font_size, preferences.font_spacing)}
      >
        <ReaderToolbar
          item={item}
          global={global}
          social={isSocialKind(kind)}
          fullContent={fullContent}
          source={source}
          sendTo={global ? null : (readLater?.entry(item) ?? null)}
          onDialog={setDialog}
          onToggleFullContent={() => void toggleFullContent()}
          onOpenSource={openSource}
          onToggleSaved={actions.toggleSaved}
        />
        <ReaderContent
          kind={kind}
          item={item}
          shown={shown}
          title={title}
          plain={plain}
          partial={partial}
          global={global}
          preferences={preferences}
          translation={translation}
          translationOffered={offered}
          narration={narration}
          narrationOffered={narrationOffered}
          player={player}
        />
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
      {scrolledFar && <ScrollToTop onPress={() => scroller.current?.scrollTo({ top: 0, behavior: "smooth" })} />}
      <ReaderDialogs
        dialog={dialog}
        onDialog={setDialog}
        item={item}
        reading={{
          font_family: preferences.font_family,
          font_size: preferences.font_size,
          font_spacing: preferences.font_spacing,
        }}
        saveNotes={actions.saveNotes}
        saveTags={actions.saveTags}
      />
    </div>
  );
}
