"use client";

// The reader's text under its toolbar: the header with its translate and
// listen buttons, the banners of a failed translation or narration, the
// user's notes, and the body in the form its content kind calls for.

import type { Item } from "@/lib/api/records";
import type { Preferences } from "@/lib/preferences";
import { isSocialKind, type ContentKind } from "../lib/content";
import { compactTime } from "../lib/compact-time";
import type { NarrationPlayer } from "../lib/narration";
import { readingTimeText } from "../lib/reading-time";
import { translateButtonLabel } from "../lib/translation";
import type { useNarration } from "../hooks/use-narration";
import type { useTranslationView } from "../hooks/use-translation-view";
import { ReaderBody } from "./reader-body";
import { ReaderHeader } from "./reader-chrome";
import { ContentBoundary, RetryBanner } from "./reader-states";

type TranslationView = ReturnType<typeof useTranslationView>;
type Narration = ReturnType<typeof useNarration>;

/** The header's "Translate" button, while a translation is offered. */
function translateButton(translation: TranslationView, offered: boolean, language: string | null | undefined) {
  if (!offered || translation.hidden) return null;
  return {
    shown: true,
    label: translateButtonLabel({ busy: translation.pending, showingTranslation: translation.showing, language }),
    busy: translation.pending,
    onPress: () => void translation.press(),
  };
}

/** The header's "Listen to article" button, while a narration is offered. */
function narrateButton(narration: Narration, offered: boolean) {
  if (!offered) return null;
  return {
    label: narration.playing ? "Pause narration" : narration.waiting ? "Generating audio" : "Listen to article",
    busy: narration.waiting,
    playing: narration.playing,
    onPress: () => void narration.press(),
  };
}

export interface ReaderContentProps {
  kind: ContentKind;
  /** The item as fetched. */
  item: Item;
  /** The item as shown: its translation when one is on screen. */
  shown: Item;
  title: string;
  plain: boolean;
  partial: boolean;
  global: boolean;
  preferences: Preferences;
  translation: TranslationView;
  translationOffered: boolean;
  narration: Narration;
  narrationOffered: boolean;
  player?: NarrationPlayer;
}

export function ReaderContent({
  kind,
  item,
  shown,
  title,
  plain,
  partial,
  global,
  preferences,
  translation,
  translationOffered,
  narration,
  narrationOffered,
  player,
}: ReaderContentProps) {
  return (
    <>
      {!isSocialKind(kind) && (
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
          translate={translateButton(translation, translationOffered, item.language)}
          narrate={narrateButton(narration, narrationOffered)}
        />
      )}
      {translation.failed && <RetryBanner onRetry={() => void translation.press()}>Translation failed</RetryBanner>}
      {narration.failed && <RetryBanner onRetry={() => void narration.press()}>Audio narration failed</RetryBanner>}
      {item.notes && !global && (
        <aside
          aria-label="Your notes"
          className="mb-6 whitespace-pre-wrap rounded-lg border border-line bg-surface p-3 text-[length:var(--reader-small)]"
        >
          {item.notes}
        </aside>
      )}
      <div className="text-[length:var(--reader-size)]">
        <ContentBoundary resetKey={`${item.id}:${kind}:${translation.showing}`}>
          <ReaderBody
            kind={kind}
            item={item}
            shown={shown}
            title={title}
            partial={partial}
            showSummary={preferences.show_ai_summaries}
            truncated={Boolean(translation.translation?.truncated)}
            player={player}
          />
        </ContentBoundary>
      </div>
    </>
  );
}
