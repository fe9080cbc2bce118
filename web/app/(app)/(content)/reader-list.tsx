"use client";

// Where the reader meets the article lists: the reader's view of the list
// store (neighbours, paging, the list's copies of items) and the split
// layout's pane.

import { useMemo } from "react";
import dynamic from "next/dynamic";
import { useShallow } from "zustand/react/shallow";
import { api } from "@/lib/api/client";
import type { ItemPage } from "@/lib/api/records";
import type { Query } from "@/lib/api/query";
import { PAGE_SIZE, PanePlaceholder, useArticleStore } from "@/features/articles";
import type { ReaderList } from "@/features/reader";
import { useNarrationPlayer } from "@/features/player";
import { useReadLaterMenu } from "@/features/automation";
import { ArticlePlaceholder } from "@/components/screens/article-placeholder";

// The reader (and the sanitiser it renders through) loads when the first
// article is chosen, not with every list; its loading skeleton holds the pane.
const ArticleReader = dynamic(() => import("@/features/reader").then((reader) => reader.ArticleReader), {
  ssr: false,
  loading: () => <ArticlePlaceholder />,
});

function loadedIds(): string[] {
  return useArticleStore.getState().allArticles.map((item) => item.id);
}

/** The next page of the stored list query, at most one at a time. */
async function loadMore(): Promise<readonly string[]> {
  const state = useArticleStore.getState();
  if (!state.hasMore || !state.currentCursor || !state.currentQuery || state.isNavigating) return loadedIds();
  state.setFlags({ isNavigating: true });
  try {
    const query = JSON.parse(state.currentQuery) as Query;
    const page = await api.get<ItemPage>("/items", { ...query, limit: PAGE_SIZE, cursor: state.currentCursor });
    useArticleStore.getState().appendPage(state.currentQuery, page);
    return loadedIds();
  } finally {
    useArticleStore.getState().setFlags({ isNavigating: false });
  }
}

/** The loaded list as the reader needs it; none before a list has loaded. */
export function useReaderList(): ReaderList | undefined {
  const ids = useArticleStore(useShallow((s) => s.allArticles.map((item) => item.id)));
  const hasMore = useArticleStore((s) => s.hasMore);
  const initialized = useArticleStore((s) => s.isInitialized);
  return useMemo(
    () =>
      initialized
        ? {
            ids,
            hasMore,
            loadMore,
            item: (id) => useArticleStore.getState().allArticles.find((item) => item.id === id),
            changeItem: (id, change) => useArticleStore.getState().patchItems([id], change),
          }
        : undefined,
    [ids, hasMore, initialized],
  );
}

/** The split layout's pane: the reader for the chosen article. */
export function ReaderPane({ articleId, close }: { articleId: string | null; close: () => void }) {
  const list = useReaderList();
  const player = useNarrationPlayer();
  const readLater = useReadLaterMenu(articleId !== null);
  if (!articleId) return <PanePlaceholder />;
  return (
    <>
      <ArticleReader
        itemId={articleId}
        list={list}
        onSelect={(id) => useArticleStore.getState().selectArticle(id)}
        onClose={close}
        player={player}
        readLater={readLater}
        variant="pane"
      />
      {readLater.element}
    </>
  );
}
