"use client";

// What each row of a list is handed: the item, how it is shown (favicons,
// summaries, thumbnails, times), its address, and what a plain click does
// (choose it in selection mode, show it in the split pane, or follow the
// link, remembering the row to scroll back to).

import { useCallback, useMemo, type MouseEvent } from "react";
import type { Item } from "@/lib/api/records";
import type { Preferences } from "@/lib/preferences";
import { markOpenedRead } from "../api/item-actions";
import { useArticleStore } from "../store/article-store";
import type { Display, RowProps } from "../components/item-parts";
import { rememberScrollTarget } from "./use-list-state";
import { useNow } from "./use-now";

function isPlainClick(event: MouseEvent): boolean {
  return event.button === 0 && !event.metaKey && !event.ctrlKey && !event.shiftKey && !event.altKey;
}

export function useRowProps({
  preferences,
  split,
  pathname,
  surface,
  selectedArticleId,
  selectionMode,
  chosen,
  toggleChosen,
}: {
  preferences: Preferences;
  split: boolean;
  pathname: string;
  surface: string;
  selectedArticleId: string | null;
  selectionMode: boolean;
  chosen: ReadonlySet<string>;
  toggleChosen(id: string): void;
}) {
  const now = useNow();
  const display: Display = useMemo(
    () => ({
      showFavicons: preferences.show_feed_favicons,
      showSummaries: preferences.show_summaries,
      showThumbnails: preferences.show_article_thumbnails,
      time: { dateFormat: preferences.date_format, timeFormat: preferences.time_format },
      now,
    }),
    [
      preferences.show_feed_favicons,
      preferences.show_summaries,
      preferences.show_article_thumbnails,
      preferences.date_format,
      preferences.time_format,
      now,
    ],
  );
  const onOpen = useCallback(
    (event: MouseEvent<HTMLAnchorElement>, item: Item) => {
      if (!isPlainClick(event)) return;
      const state = useArticleStore.getState();
      if (state.selectionMode) {
        event.preventDefault();
        state.toggleChosen(item.id);
        return;
      }
      if (split) {
        event.preventDefault();
        state.selectArticle(item.id);
        markOpenedRead(item);
        return;
      }
      rememberScrollTarget(item.id, pathname);
    },
    [split, pathname],
  );

  return function rowProps(item: Item): RowProps & { key?: string } {
    return {
      item,
      display,
      href: `/articles/${encodeURIComponent(item.id)}?surface=${surface}`,
      onOpen,
      current: split && selectedArticleId === item.id,
      selectionMode,
      chosen: chosen.has(item.id),
      onToggleChosen: toggleChosen,
    };
  };
}
